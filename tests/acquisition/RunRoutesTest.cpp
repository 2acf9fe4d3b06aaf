// Automated lifetime runs as the operator meets them beside the run itself:
// where the two windows of a two-arm run are put, what the menus, the
// keyboard and the manual window offer while a run measures, what the
// status bar says once a run has ended, and what becomes of a run's
// autosave when the program ended without seeing the run to its end.

#include "LifetimeRunSupport.h"
#include "PlotTestSupport.h"
#include "TemperatureRunSetups.h"
#include "TemperatureSupport.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/TFormTT.h"
#include "acquisition/TFormCardOnlyControl.h"
#include "acquisition/TLTSetupScanDlg.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupScanDlg.h"
#include "acquisition/TSetupTempScanDlg.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "core/TTimeScan.h"
#include "core/TSpectralScan.h"
#include "instrument/InstrumentSettings.h"
#include "platform/RunScope.h"
#include "plots/MainWindowItems.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TCloseQueryDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace vexa::test {
namespace {

const std::string Measurements = "\\Software\\Qorv\\Vexa\\6.10\\LifeTime\\Measurements";

void storeInt(const std::string& key, const std::string& name, uint32_t value)
{
    Registry::instance().writeDWord(Hive::CurrentUser, Measurements + key, name, value);
}

// Sample 1 alone in the TRES emission set-up, both arms over 400-440 nm.
void tresOfSampleOne()
{
    for (int i = 1; i <= 3; ++i)
        storeInt("\\TRES\\emscan", "Measure" + std::to_string(i), i == 1 ? 1 : 0);
    storeInt("\\TRES\\emscan", "Interleave", 1);
    const std::string key = Measurements + "\\TRES\\emscan\\Sample1";
    for (const char* arm : {"1", "2"}) {
        writeFloat(key, std::string("scanlo") + arm, 400);
        writeFloat(key, std::string("scanhi") + arm, 440);
        writeFloat(key, std::string("scanstep") + arm, 20);
    }
    writeFloat(key, "fixed1", 350);
}

// Sample 1 alone in the lifetime temperature set-up.
void lifetimeTemperatureOfSampleOne()
{
    for (int i = 1; i <= 3; ++i)
        storeInt("\\Temperature", "Measure" + std::to_string(i), i == 1 ? 1 : 0);
}

// Emission at 600 nm over six temperatures from the bath's own, 20 C.
void bathFromRoom(QWidget& dlg)
{
    if (auto* d = qobject_cast<TSetupTempScanDlg*>(&dlg)) {
        d->modeButtons->button(0)->click();
        d->Wave[1]->setText("600");
        d->StartVal->setText("20");
        d->StopVal->setText("25");
        d->StepVal->setText("1");
        d->DwellVal->setText("0.1");
    }
}

// Sample 1 alone in the kinetic set-up: six points, 0.2 s apart, lit
// throughout.
void kineticOfSampleOne()
{
    for (int i = 1; i <= 3; ++i)
        storeInt("", "Measure" + std::to_string(i), i == 1 ? 1 : 0);
    const std::string key = Measurements + "\\KineticScanSetUp\\Sample0";
    writeFloat(key, "ScanTime", 1);
    writeFloat(key, "TimeRes", 0.2);
    writeFloat(key, "OpenAfter", 0);
    writeFloat(key, "OpenFor", 0.2);
    storeInt("\\KineticScanSetUp\\Sample0", "UseShutter", 0);
}

// A scan set-up's dwell shortened to 0.1 s before Start is pressed.
void shortDwell(QWidget& dlg)
{
    if (auto* scan = qobject_cast<TSetupScanDlg*>(&dlg))
        scan->DwellVal->setText("0.1");
}

// An emission map of four rows of three points each.
void fourRowMap(QWidget& dlg)
{
    if (auto* map = qobject_cast<TSetupEmMapDlg*>(&dlg)) {
        map->Detector[1][1]->click();
        map->StartVal->setText("440");
        map->StopVal->setText("460");
        map->StepVal->setText("10");
        map->ExStartVal->setText("300");
        map->ExStopVal->setText("330");
        map->ExStepVal->setText("10");
        map->DwellVal->setText("0.1");
    }
}

class RunRoutesTest : public LifetimeRunTest {
protected:
    RunRoutesTest() { saveShortStops(); }

    // Samples 1 and 2 in the multiple set-up, two decays each, every one kept.
    void multipleOfSamplesOneAndTwo()
    {
        multipleOfSampleOne(2);
        storeInt("\\Multiple", "Measure2", 1);
        storeInt("\\Multiple\\Sample2", "NmScans", 2);
        storeInt("\\Multiple\\Sample2", "SaveEach", 1);
        storeInt("\\Multiple\\Sample2", "InstResponse", 0);
    }

    std::vector<TPlot2DDlg*> newWindows(const std::set<TPlot2DDlg*>& before) const
    {
        std::vector<TPlot2DDlg*> out;
        for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
            if (!before.count(w))
                out.push_back(w);
        return out;
    }

    std::set<TPlot2DDlg*> windowsNow() const
    {
        const auto w = TPlot2DDlg::openWindows();
        return {w.begin(), w.end()};
    }

    // File > Exit, No to every save question.
    void exitProgram(TQAZAppForm& f)
    {
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [] {
            if (auto* q = qobject_cast<TCloseQueryDlg*>(QApplication::activeModalWidget()))
                q->done(TCloseQueryDlg::NoAll);
        });
        hand.start();
        f.Item("ExitItem")->trigger();
        hand.stop();
        EXPECT_FALSE(f.isVisible()) << "Exit left the program running";
        program.Close();
    }
};

// The two windows of a two-arm run share the main window's area, each in
// its own frame: the EM1 window's frame in the top half, the EM2 window's
// in the bottom half, each window inside its frame below the frame's title
// bar (so that the close button stays reachable and no frame is blank).
class TwoArmWindowsTest : public RunRoutesTest {};

TEST_F(TwoArmWindowsTest, BothFramesShareTheAreaWithTheirTitleBars)
{
    struct Kind {
        const char* name;
        const char* item;
        std::function<void()> store;
    };
    const Kind kinds[] = {
        {"TRES", "LTEmScanItem", tresOfSampleOne},
        {"multiple", "LTMultipleItem", [] { multipleOfSampleOne(1); }},
    };
    TQAZAppForm& f = start();
    setSampleMode(1, 2);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.store();
        const std::set<TPlot2DDlg*> before = windowsNow();
        EXPECT_EQ(runFromMenu(f, kind.item), 1);
        std::vector<TPlot2DDlg*> windows = newWindows(before);
        ASSERT_EQ(windows.size(), 2u);
        // Top first.
        std::sort(windows.begin(), windows.end(), [](TPlot2DDlg* a, TPlot2DDlg* b) {
            return a->parentWidget()->y() < b->parentWidget()->y();
        });
        const QRect area = f.mdiArea()->viewport()->rect();
        const QRect halves[2] = {QRect(0, 0, area.width(), area.height() / 2),
                                 QRect(0, area.height() / 2, area.width(), area.height() - area.height() / 2)};
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "top" : "bottom");
            TPlot2DDlg* w = windows[i];
            auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
            ASSERT_NE(frame, nullptr);
            EXPECT_TRUE(frame->isVisible());
            EXPECT_EQ(frame->geometry(), halves[i]);
            const int titleBar = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
            EXPECT_GE(w->geometry().top(), titleBar) << "the window covers its frame's title bar";
            EXPECT_TRUE(frame->rect().contains(w->geometry())) << "the window lies outside its frame";
            EXPECT_GT(w->height(), frame->height() / 2) << "the frame is mostly blank";
        }
        for (TPlot2DDlg* w : windows) {
            w->SuppressSavePrompt();
            w->parentWidget()->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    exitProgram(f);
}

// While a run measures, no route starts a second measurement: a second
// set-up is refused and leaves the new-measurement items off; "New
// Measurement..." cannot be reached from the menu bar, from the run
// window's own menu, by Ctrl+N or by the tool bar, nor by the manual
// window's New, open from before the run. After the run all come back.
class SecondMeasurementTest : public RunRoutesTest {};

TEST_F(SecondMeasurementTest, NoRouteStartsASecondMeasurementDuringARun)
{
    TQAZAppForm& f = start();
    // The manual window is open from before the run.
    f.Item("VexaNewMeasurement")->trigger();
    auto* manual = f.findChild<TFormCardOnlyControl*>();
    ASSERT_NE(manual, nullptr);
    ASSERT_TRUE(manual->isVisible());
    auto* manualNew = manual->findChild<QPushButton*>("sbSampleSetupLiveStart");
    ASSERT_NE(manualNew, nullptr);

    multipleOfSampleOne(2);
    ui.clear();
    const std::set<TPlot2DDlg*> before = windowsNow();
    int step = 0;
    // A route is either not offered during the run or refused when taken:
    // each offered route that refuses adds one box.
    size_t refusingRoutes = 0;
    std::vector<std::string> reached; // routes that were offered during the run
    auto refusals = [&] {
        return size_t(std::count_if(ui.messages().begin(), ui.messages().end(), [](const auto& m) {
            return m.text == "Cannot open dialog as a measurement is in progress"
                   || m.text == TFormCardOnlyControl::BusyText;
        }));
    };
    const int shows = runFromMenu(f, "LTMultipleItem", [&] {
        if (step == 0) {
            // A second set-up chosen from the menu bar while the first runs.
            ++step;
            if (QAction* again = offered(f, "LTAnisoItem")) {
                ++refusingRoutes;
                again->trigger();
            }
            return;
        }
        if (step == 1) {
            if (refusals() < refusingRoutes)
                return; // the command runs once its menu has returned
            ++step;
            f.mdiArea()->setActiveSubWindow(nullptr);
            for (const char* name : {"VexaNewMeasurement", "ActionNewTT", "EmScanItem"})
                if (QAction* a = offered(f, name)) {
                    reached.push_back(std::string("main menu ") + name);
                    a->trigger();
                }
            // Where the automated submenu stays offered, its manual item refuses.
            if (QAction* a = offered(f, "LTManualTCSPCItem")) {
                ++refusingRoutes;
                a->trigger();
            }
            if (QToolButton* b = f.Button("SpeedbuttonNewLifetime"); b->isEnabled()) {
                reached.push_back("tool bar");
                b->click();
            }
            // The run's window, active: its own menus on the bar.
            const auto windows = newWindows(before);
            if (!windows.empty()) {
                auto* frame = qobject_cast<QMdiSubWindow*>(windows.front()->parentWidget());
                f.mdiArea()->setActiveSubWindow(frame);
                std::vector<QAction*> items;
                reachableItems(windows.front()->menu(QStringLiteral("FileMenu")), items);
                for (QAction* a : items)
                    if (a->objectName() == "VexaNewMeasurement") {
                        reached.push_back("window menu");
                        a->trigger();
                    }
            }
            f.activateWindow();
            QTest::keyClick(&f, Qt::Key_N, Qt::ControlModifier);
            return;
        }
        if (step == 2) {
            ++step;
            // The manual window's New, pressed by the operator: off, as
            // every control of another window is under a run.
            if (manualNew->isEnabled())
                reached.push_back("manual window's New");
            QTest::mouseClick(manualNew, Qt::LeftButton);
        }
    });
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(step, 3) << "the run ended before every route was tried";
    EXPECT_TRUE(reached.empty()) << "offered during the run: " << reached.front();
    // Every route offered during the run refused once; no second
    // measurement made a window.
    EXPECT_EQ(refusals(), refusingRoutes);
    EXPECT_EQ(newWindows(before).size(), 1u) << "a second measurement made a window";

    // After the run the new-measurement items come back.
    f.mdiArea()->setActiveSubWindow(nullptr);
    EXPECT_NE(offered(f, "VexaNewMeasurement"), nullptr);
    EXPECT_TRUE(manualNew->isEnabled());
    exitProgram(f);
}

// A multiple run whose first window the operator closes between decays
// (No to the save question) leaves no "Waiting to acquire MCA data..." in the
// status bar, whether the close ends the run or is refused.
class RunStatusBarTest : public RunRoutesTest {};

TEST_F(RunStatusBarTest, NoWaitingTextStaysAfterARunEndedByAClosedWindow)
{
    TQAZAppForm& f = start();
    // Sample 1's window closed while sample 2 acquires.
    multipleOfSamplesOneAndTwo();
    const std::set<TPlot2DDlg*> before = windowsNow();
    QTimer answerNo;
    answerNo.setInterval(0);
    QObject::connect(&answerNo, &QTimer::timeout, [] {
        if (auto* q = qobject_cast<TCloseQueryDlg*>(QApplication::activeModalWidget()))
            q->done(TCloseQueryDlg::No);
    });
    answerNo.start();
    bool closed = false;
    QPointer<TPlot2DDlg> target;
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() || closed)
            return;
        const auto windows = newWindows(before);
        if (windows.size() < 2 || windows.front()->live() || windows.front()->container().ScanCount() < 1
            || !anyWindowLive())
            return;
        closed = true;
        target = windows.front();
        target->parentWidget()->close();
    });
    hand.start();
    runFromMenu(f, "LTMultipleItem");
    hand.stop();
    answerNo.stop();
    EXPECT_TRUE(closed) << "no moment between decays came";
    EXPECT_FALSE(f.Label("OperationPanel")->text().contains("Waiting")) << f.Label("OperationPanel")->text().toStdString();
    exitProgram(f);
}

// What the program offers at its next start when it was killed during a
// run: every measurement that runs of any kind had filled and that was
// still open and unsaved, however many runs of the same sample came after
// it, and nothing the operator had saved or closed. The kill is the state
// of the autosave folder at the moment (after the last run's first decay),
// put back after the program has ended.
class AutosaveRecoveryTest : public RunRoutesTest {
protected:
    // The autosave folder's files as a process killed now leaves them.
    static std::map<QString, QByteArray> killedNow(const QDir& autosave)
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : autosave.entryList(QDir::Files)) {
            QFile file(autosave.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files[name] = file.readAll();
        }
        return files;
    }
    // Put back once the program has ended, as the killed process left them.
    static void putBack(const QDir& autosave, const std::map<QString, QByteArray>& files)
    {
        for (const auto& [name, bytes] : files) {
            QFile file(autosave.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }

    // A kind of run as the operator starts it from the menu.
    struct Kind {
        const char* name;
        const char* item;
        std::function<void()> store;
        // Fills the set-up dialog before Start is pressed.
        std::function<void(QWidget&)> fill;
        // The run's window has gone far enough.
        std::function<bool(TPlot2DDlg&)> far;
        int partial; // scans at the container's end that the stop or the kill cut short
        // The range caption of the stopped window's properties.
        const char* range = nullptr;
    };

    // The run has counted into its decay `k`, the last it holds.
    static std::function<bool(TPlot2DDlg&)> decayCounted(int k)
    {
        return [k](TPlot2DDlg& w) { return w.container().ScanCount() == k + 1 && traceCounts(w, k) > 0; };
    }

    // The run has measured a point of its row `k`, the last it holds.
    static std::function<bool(TPlot2DDlg&)> rowMeasured(int k)
    {
        return [k](TPlot2DDlg& w) { return w.container().ScanCount() == k + 1 && tracePoints(w, k) >= 1; };
    }

    // Decays grow by their counts, scans (a kinetic one too) by their points.
    static bool holdsDecays(TPlot2DDlg& w)
    {
        const TMeasContainer& c = w.container();
        const TMeasurement* last = c.ScanCount() > 0 ? &c.GetScan(c.ScanCount() - 1) : nullptr;
        return dynamic_cast<const TTimeScan*>(last) && !dynamic_cast<const TKineticScan*>(last);
    }
    static std::vector<float> traceValues(TPlot2DDlg& w, int trace)
    {
        const int n = tracePoints(w, trace);
        if (n == 0)
            return {};
        const std::vector<float>& d = w.GetTrace(trace)->Data;
        return std::vector<float>(d.begin(), d.begin() + n);
    }
    static double traceCounts(TPlot2DDlg& w, int trace)
    {
        const std::vector<float> v = traceValues(w, trace);
        return std::accumulate(v.begin(), v.end(), 0.0);
    }
    // How far the run has measured its last scan: its counts or its points.
    static double lastScanProgress(TPlot2DDlg& w)
    {
        const int last = w.container().ScanCount() - 1;
        return holdsDecays(w) ? traceCounts(w, last) : tracePoints(w, last);
    }

    // The range caption the window's File > Properties... shows; the
    // dialog closed again.
    static std::string propertiesRange(TQAZAppForm& f, TPlot2DDlg& w)
    {
        std::string caption = "(no properties dialog)";
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (auto* label = d->findChild<QLabel*>(QStringLiteral("lblGenScanUnitRange")))
                caption = label->text().toStdString();
            d->reject();
        });
        hand.start();
        f.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w.parentWidget()));
        QAction* item = w.item(QStringLiteral("intempropt"));
        EXPECT_NE(item, nullptr);
        if (item)
            item->trigger();
        hand.stop();
        return caption;
    }

    static int tracePoints(TPlot2DDlg& w, int trace)
    {
        return trace >= 0 && trace < w.TraceCount() && w.GetTrace(trace) ? int(w.GetTrace(trace)->points()) : 0;
    }

    // The data folder, where the next start puts what it recovers.
    QString dataFolder()
    {
        const QString data = tmp_.path() + "/data";
        EXPECT_TRUE(QDir().mkpath(data));
        Registry::instance().writeString(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\Paths", "DataDir",
                                         data.toStdString());
        return data;
    }

    // The kind's set-up from the menu: Start (after `fill`), Cancel when it
    // comes back after the stopped run. `stopNow` is asked at every turn of
    // the event loop while the run's one new window is live; once it
    // answers true, Esc where the focus is and Yes to "Stop measurement ?".
    // The run's window, stopped.
    TPlot2DDlg* runUntil(TQAZAppForm& f, const Kind& kind, const std::function<bool(TPlot2DDlg&)>& stopNow)
    {
        const std::set<TPlot2DDlg*> before = windowsNow();
        int shows = 0;
        bool stopped = false;
        const QWidget* answered = nullptr;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                auto* button = modal->findChild<QPushButton*>(shows == 0 ? "StartBtn" : "CancelBtn");
                if (modal == answered || !button)
                    return;
                answered = modal;
                if (shows++ == 0 && kind.fill)
                    kind.fill(*modal);
                button->click();
                return;
            }
            answered = nullptr;
            const auto windows = newWindows(before);
            if (stopped || windows.size() != 1 || !windows.front()->live() || !stopNow(*windows.front()))
                return;
            stopped = true;
            ui.answerMessage(MrYes);
            QWidget* target = QApplication::focusWidget();
            if (!target)
                target = QApplication::activeWindow();
            QTest::keyClick(target ? target : &f, Qt::Key_Escape);
        });
        hand.start();
        f.mdiArea()->setActiveSubWindow(nullptr);
        QAction* item = offered(f, QString::fromLatin1(kind.item));
        EXPECT_NE(item, nullptr);
        if (item) {
            item->trigger();
            QCoreApplication::processEvents(); // the command starts once the menu has returned
        }
        hand.stop();
        EXPECT_TRUE(stopped) << "the run never went far enough";
        EXPECT_TRUE(std::any_of(ui.messages().begin(), ui.messages().end(),
                                [](const auto& m) { return m.text == "Stop measurement ?"; }))
            << "Esc did not reach the run";
        const auto windows = newWindows(before);
        EXPECT_EQ(windows.size(), 1u);
        return stopped && windows.size() == 1 ? windows.front() : nullptr;
    }

    // The next start after a kill that left `files`: the one measurement
    // it offers and opens from the data folder, named after `container`.
    const TMeasContainer* recoveredAtNextStart(TQAZAppForm*& f, const std::map<QString, QByteArray>& files,
                                               const QString& data, const std::string container)
    {
        const QDir autosave(QString::fromStdString(AutosaveFolder()));
        exitProgram(*f);
        EXPECT_TRUE(autosave.entryList(QDir::Files).isEmpty()) << "a copy outlived the program's Exit";
        putBack(autosave, files);
        ui.clear();
        f = &start();
        const auto told = std::find_if(ui.messages().begin(), ui.messages().end(),
                                       [](const auto& m) { return m.caption == "Recovered Measurement"; });
        EXPECT_NE(told, ui.messages().end()) << "the run was not offered";
        const QStringList kept = QDir(data).entryList({"*.fl"}, QDir::Files);
        EXPECT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
        if (kept.size() == 1) {
            EXPECT_TRUE(kept.front().startsWith(QString::fromStdString(container) + " recovered "))
                << kept.front().toStdString();
        }
        const auto opened = TPlot2DDlg::openWindows();
        EXPECT_EQ(opened.size(), 1u);
        return opened.size() == 1 ? &opened.front()->container() : nullptr;
    }

    // Between kinds: the program closed, the data and autosave folders empty.
    void clearBetweenKinds(const QString& data)
    {
        program.Close();
        for (const QDir& folder : {QDir(data), QDir(QString::fromStdString(AutosaveFolder()))})
            for (const QString& name : folder.entryList(QDir::Files))
                QFile::remove(folder.filePath(name));
    }

    // A copy of an emission scan of three points and its record, as a run
    // writes them; `cut`: the data file ends where the program ended.
    static void leaveCopy(const QDir& autosave, const char* stem, const char* container, const char* written,
                          bool cut)
    {
        auto scan = std::make_unique<TSpectralScan>("Em", 100, "Emission Scan");
        scan->SetScanParameters(400, 410, 5, 0.1f, 1);
        scan->Data() = FloatArray{1.0f, 2.0f, 3.0f};
        TMeasContainer copy(container, 1000, "Emission Scan");
        copy.AddScan(std::move(scan));
        copy.UpdateXRange();
        const QString path = autosave.filePath(QString::fromLatin1(stem) + ".fl");
        ASSERT_TRUE(copy.WriteCopy(path.toStdString()));
        if (cut) {
            ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2));
        }
        QFile record(autosave.filePath(QString::fromLatin1(stem) + ".run"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        record.write(QByteArray("Container=") + container + "\nType=Emission Scan\nLastPartial=0\nWritten=" + written
                     + "\n");
    }

    static std::vector<float> dataOf(const TMeasurement& scan)
    {
        const auto* s = dynamic_cast<const TScan*>(&scan);
        if (!s)
            return {};
        const size_t n = std::min(s->Data().size(), size_t(std::max(s->GetPointCount(), 0)));
        return std::vector<float>(s->Data().begin(), s->Data().begin() + n);
    }
};

TEST_F(AutosaveRecoveryTest, TheNextStartOffersEveryUnsavedMeasurementOfEveryKindOfRun)
{
    const QString data = dataFolder();
    TQAZAppForm* f = &start();
    const QDir autosave(QString::fromStdString(AutosaveFolder()));

    // A single decay, a TRES map, two decays of the same sample, each run
    // ended and its window left unsaved; a decay the operator saved.
    multipleOfSampleOne(1);
    runFromMenu(*f, "LTMultipleItem");
    tresOfSampleOne();
    runFromMenu(*f, "LTEmScanItem");
    multipleOfSampleOne(2);
    runFromMenu(*f, "LTMultipleItem");
    multipleOfSampleOne(1);
    std::set<TPlot2DDlg*> before = windowsNow();
    runFromMenu(*f, "LTMultipleItem");
    const auto saved = newWindows(before);
    ASSERT_EQ(saved.size(), 1u);
    ui.answerFile(data + "/kept.fl");
    saved.front()->item("SaveItem")->trigger();
    ASSERT_TRUE(saved.front()->container().Saved);
    ASSERT_EQ(AutosaveRecords().size(), 3u);

    // Three acquisitions summed into one decay (SaveEach off), killed once
    // the first is in its copy.
    multipleOfSampleOne(3);
    storeInt("\\Multiple\\Sample1", "SaveEach", 0);
    std::map<QString, QByteArray> files;
    runFromMenu(*f, "LTMultipleItem", [&] {
        if (files.empty() && AutosaveRecords().size() >= 4)
            files = killedNow(autosave);
    });
    ASSERT_EQ(files.size(), 8u) << "no autosave came";
    EXPECT_TRUE(QDir(tmp_.path()).entryList({"*.tmp"}, QDir::Files).isEmpty())
        << "autosave copies in the system's temporary folder";
    exitProgram(*f);
    // Ended normally, without saving: no copy is left.
    EXPECT_TRUE(autosave.entryList(QDir::Files).isEmpty());

    // What the killed process leaves.
    putBack(autosave, files);
    ui.clear();
    f = &start();
    const auto told = std::find_if(ui.messages().begin(), ui.messages().end(),
                                   [](const auto& m) { return m.caption == "Recovered Measurement"; });
    ASSERT_NE(told, ui.messages().end()) << "the start said nothing of the killed run";
    QStringList kept = QDir(data).entryList({"*.fl"}, QDir::Files);
    kept.removeAll("kept.fl");
    ASSERT_EQ(kept.size(), 4) << kept.join(", ").toStdString();
    for (const QString& name : kept) {
        EXPECT_TRUE(told->text.contains(data + "/" + name)) << told->text.toStdString();
        EXPECT_TRUE(name.startsWith("Sample1")) << name.toStdString();
    }
    EXPECT_TRUE(autosave.entryList(QDir::Files).isEmpty());

    // Each opened, with what its run had measured and the names it gave.
    std::multiset<std::string> opened;
    for (TPlot2DDlg* w : TPlot2DDlg::openWindows()) {
        std::string what = w->container().GetTypeName() + ":";
        for (const std::string& name : descriptions(&w->container()))
            what += " " + name;
        opened.insert(what);
    }
    EXPECT_EQ(opened, (std::multiset<std::string>{
                          "Multiple Time Scan: Decay1",
                          "Emission Time Map: Em1=400.00nm Em1=420.00nm Em1=440.00nm",
                          "Multiple Time Scan: Decay1 Decay2",
                          "Multiple Time Scan: Decay1 (partial)",
                      }));
    exitProgram(*f);

    // Offered once.
    ui.clear();
    f = &start();
    EXPECT_TRUE(std::none_of(ui.messages().begin(), ui.messages().end(),
                             [](const auto& m) { return m.caption == "Recovered Measurement"; }));
    exitProgram(*f);
}

// A run the operator stopped with Esc (Yes to "Stop measurement ?"): the
// decay, scan or row the stop cut short is marked partial in its window,
// and so in the file saved of it. Left unsaved, a crash right after the
// stop leaves the run's autosave copy, and the next start offers the
// measurement as its window held it, under its names. Every kind of run that fills a plot window and can stop
// part-way through what it measures, from the menu; the stopped window's
// properties name the unit of its range.
TEST_F(AutosaveRecoveryTest, ARunStoppedWithEscIsOfferedAsItsWindowHeldIt)
{
    const Kind kinds[] = {
        // The first of two decays.
        {"multiple", "LTMultipleItem", [] { multipleOfSampleOne(2); }, {}, decayCounted(0), 1, "Range (ns) :"},
        // In the second of three wavelengths: the first decay is whole.
        {"TRES", "LTEmScanItem", tresOfSampleOne, {}, decayCounted(1), 1, "Range (ns) :"},
        // At its second temperature: the first decay is whole.
        {"lifetime temperature", "LTTempItem", lifetimeTemperatureOfSampleOne,
         [](QWidget& dlg) { lifetimeTemperatureRun(&dlg); }, decayCounted(1), 1, "Range (ns) :"},
        {"kinetic", "KineticScanItem", kineticOfSampleOne, {},
         [&](TPlot2DDlg& w) { return tracePoints(w, 0) >= 2; }, 1, "Range (ms) :"},
        // A single scan's own properties name its axis.
        {"emission scan", "EmScanItem", {}, shortDwell, [&](TPlot2DDlg& w) { return tracePoints(w, 0) >= 3; }, 1,
         "Em Wavelength :"},
        // An emission map of four rows, in its third row.
        {"emission map", "EmMapItem", {}, fourRowMap, rowMeasured(2), 1, "Range (nm) :"},
        // In its second temperature's row.
        {"temperature map", "TempMapItem", {}, [](QWidget& dlg) { temperatureMap(&dlg); }, rowMeasured(1), 1,
         "Range (nm) :"},
        // The instrument changed from here on: the sample in the water bath.
        {"temperature scan", "TempScanItem", sampleInBath, bathFromRoom,
         [&](TPlot2DDlg& w) { return tracePoints(w, 0) >= 2; }, 1, "Temp (K)   :"},
    };
    const QString data = dataFolder();
    // One kind: a kind that fails leaves the program for the next one.
    auto stopAndRecover = [&](const Kind& kind) {
        if (kind.store)
            kind.store();
        // The temperature waits move the clock on instead of sleeping.
        TickingDisplay ticking(clock);
        TQAZAppForm* f = &start();
        const QDir autosave(QString::fromStdString(AutosaveFolder()));
        ui.clear();
        TPlot2DDlg* window = runUntil(*f, kind, kind.far);
        ASSERT_NE(window, nullptr);
        const TMeasContainer& held = window->container();
        ASSERT_FALSE(window->live());
        ASSERT_GE(held.ScanCount(), kind.partial);
        EXPECT_EQ(propertiesRange(*f, *window), kind.range);

        // What the window holds, the scans the stop cut short marked there.
        std::vector<std::string> names = descriptions(&held);
        ASSERT_GE(names.size(), size_t(kind.partial));
        for (size_t k = 0; k < names.size(); ++k) {
            const bool cut = k + size_t(kind.partial) >= names.size();
            const size_t mark = names[k].rfind(" (partial)");
            EXPECT_EQ(mark != std::string::npos && mark + 10 == names[k].size(), cut) << names[k];
        }
        std::vector<std::vector<float>> values;
        for (int k = 0; k < held.ScanCount(); ++k) {
            ASSERT_NE(dynamic_cast<const TScan*>(&held.GetScan(k)), nullptr);
            values.push_back(dataOf(held.GetScan(k)));
        }
        const std::string type = held.GetTypeName();
        const std::string container = held.GetDescription();
        // The autosave folder as a crash right after the stop leaves it.
        const std::map<QString, QByteArray> files = killedNow(autosave);

        // Saved (File > Save As) and read back: the marks are in the file
        // (a file of one scan names the scan after itself).
        const QString saved = data + "/stopped.fl";
        f->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
        ui.answerFile(saved);
        window->item(QStringLiteral("SaveAsItem"))->trigger();
        ASSERT_TRUE(QFileInfo::exists(saved)) << "not saved";
        const std::set<TPlot2DDlg*> before = windowsNow();
        ui.answerFiles(QStringList{saved});
        f->Item("OpenItem")->trigger();
        const auto reopened = newWindows(before);
        ASSERT_EQ(reopened.size(), 1u);
        if (names.size() > 1) {
            EXPECT_EQ(descriptions(&reopened.front()->container()), names);
        }
        QFile::remove(saved);

        const TMeasContainer* recovered = recoveredAtNextStart(f, files, data, container);
        ASSERT_NE(recovered, nullptr);
        EXPECT_EQ(recovered->GetTypeName(), type);
        EXPECT_EQ(descriptions(recovered), names);
        for (int k = 0; k < recovered->ScanCount() && size_t(k) < values.size(); ++k)
            EXPECT_EQ(dataOf(recovered->GetScan(k)), values[size_t(k)]) << "scan " << k;
        exitProgram(*f);
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        stopAndRecover(kind);
        clearBetweenKinds(data);
    }
}

// A program killed while a run measures loses no more than the last few
// seconds of it: the next start offers the measurement with the points or
// counts measured until then, the scans or decays still being measured
// marked partial, as a stop would have marked them, and those the run had
// finished whole. Every steady-state kind of scan, the maps, the kinetic
// run and the decay runs, from the menu; the kill comes once the copy is
// due (the clock moved on by its interval), at the next point or block.
TEST_F(AutosaveRecoveryTest, ARunKilledWhileItMeasuresIsOfferedWithThePointsMeasured)
{
    auto standardLamp = [] {
        Registry::instance().writeDWord(Hive::LocalMachine, instrument::InstrumentKey, "StandardLamp", 1);
    };
    auto measuring = [&](TPlot2DDlg& w) { return tracePoints(w, 0) >= 2; };
    const Kind kinds[] = {
        {"emission scan", "EmScanItem", {}, shortDwell, measuring, 1},
        {"excitation scan", "ExScanItem", {}, shortDwell, measuring, 1},
        {"synchronous scan", "SynScanItem", {}, shortDwell, measuring, 1},
        // In the V-H scan: the V-V scan has ended.
        {"anisotropy scan", "EmAnisoScanItem", {}, shortDwell,
         [&](TPlot2DDlg& w) {
             return w.container().ScanCount() >= 2 && tracePoints(w, w.container().ScanCount() - 1) >= 2;
         },
         1},
        {"kinetic", "KineticScanItem", kineticOfSampleOne, {}, measuring, 1},
        // In its second row: the first is whole.
        {"emission map", "EmMapItem", {}, fourRowMap, rowMeasured(1), 1},
        // The instrument changed from here on.
        {"temperature scan", "TempScanItem", sampleInBath, bathFromRoom, measuring, 1},
        {"correction scan", "Em1CorrScanItem", standardLamp, {}, measuring, 1},
        // In its second temperature's row of five points.
        {"temperature map", "TempMapItem", {}, [](QWidget& dlg) { temperatureMapOver(&dlg, "480"); },
         rowMeasured(1), 1},
        // Decays of 20 s: the copy comes within the second.
        {"TRES", "LTEmScanItem", [] { tresOfSampleOne(); saveStopsAfter("20"); }, {}, decayCounted(1), 1},
        {"lifetime temperature", "LTTempItem", [] { lifetimeTemperatureOfSampleOne(); saveStopsAfter("20"); },
         [](QWidget& dlg) { lifetimeTemperatureRun(&dlg); }, decayCounted(1), 1},
        {"multiple", "LTMultipleItem", [] { multipleOfSampleOne(2); saveStopsAfter("20"); }, {}, decayCounted(1), 1},
    };
    const QString data = dataFolder();
    auto killAndRecover = [&](const Kind& kind) {
        if (kind.store)
            kind.store();
        // The run's waits move the clock on instead of sleeping.
        TickingDisplay ticking(clock);
        TQAZAppForm* f = &start();
        const QDir autosave(QString::fromStdString(AutosaveFolder()));
        ui.clear();

        // Once the run measures, the clock moves on by the copy's interval;
        // the kill comes at the next point, what the window holds then
        // noted.
        double whenDue = -1;
        int pointsWhenDue = -1;
        bool decays = false;
        std::map<QString, QByteArray> files;
        std::vector<std::string> names;
        std::vector<std::vector<float>> values;
        std::vector<float> countsAtKill; // of a decay being measured: its trace
        std::string container, type;
        TPlot2DDlg* window = runUntil(*f, kind, [&](TPlot2DDlg& w) {
            if (whenDue < 0) {
                if (kind.far(w)) {
                    whenDue = lastScanProgress(w);
                    pointsWhenDue = tracePoints(w, w.container().ScanCount() - 1);
                    clock.advance(RunCopyTimer::IntervalMs);
                }
                return false;
            }
            if (lastScanProgress(w) <= whenDue)
                return false;
            files = killedNow(autosave);
            const TMeasContainer& held = w.container();
            names = descriptions(&held);
            for (int k = 0; k < held.ScanCount(); ++k)
                values.push_back(dataOf(held.GetScan(k)));
            decays = holdsDecays(w);
            if (decays)
                countsAtKill = traceValues(w, held.ScanCount() - 1);
            // What it comes back as: the name its window showed.
            container = w.windowTitle().section(" : ", 0, 0).toStdString();
            type = held.GetTypeName();
            return true;
        });
        ASSERT_NE(window, nullptr);
        ASSERT_FALSE(files.empty()) << "nothing in the autosave folder while the run measured";
        ASSERT_GE(names.size(), size_t(kind.partial));

        const TMeasContainer* recovered = recoveredAtNextStart(f, files, data, container);
        ASSERT_NE(recovered, nullptr);
        EXPECT_EQ(recovered->GetTypeName(), type);
        for (size_t k = names.size() - size_t(kind.partial); k < names.size(); ++k)
            names[k] += " (partial)";
        EXPECT_EQ(descriptions(recovered), names);
        for (int k = 0; k < recovered->ScanCount() && size_t(k) < values.size(); ++k) {
            SCOPED_TRACE(k);
            const std::vector<float> kept = dataOf(recovered->GetScan(k));
            const std::vector<float>& live = values[size_t(k)];
            if (size_t(k) + size_t(kind.partial) < values.size()) {
                EXPECT_EQ(kept, live) << "a scan the run had finished";
                continue;
            }
            if (decays) {
                // The counts up to the copy: some, none after the kill.
                ASSERT_EQ(kept.size(), countsAtKill.size());
                EXPECT_GT(std::accumulate(kept.begin(), kept.end(), 0.0), 0.0);
                EXPECT_LT(std::accumulate(kept.begin(), kept.end(), 0.0),
                          std::accumulate(countsAtKill.begin(), countsAtKill.end(), 0.0));
                for (size_t i = 0; i < kept.size(); ++i)
                    ASSERT_LE(kept[i], countsAtKill[i]) << "channel " << i;
                // Its acquisition time as far as it counted: the copy came
                // once the clock had moved on by the interval.
                const auto* decay = dynamic_cast<const TTimeScan*>(&recovered->GetScan(k));
                ASSERT_NE(decay, nullptr);
                EXPECT_GE(decay->GetAcqTime(), RunCopyTimer::IntervalMs / 1000.0f);
                EXPECT_LT(decay->GetAcqTime(), 20.0f);
                continue;
            }
            // The points measured up to the copy, none after them.
            EXPECT_GT(int(kept.size()), pointsWhenDue);
            EXPECT_LT(kept.size(), live.size());
            EXPECT_EQ(kept, std::vector<float>(live.begin(), live.begin() + std::ptrdiff_t(std::min(kept.size(), live.size()))));
        }
        exitProgram(*f);
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        killAndRecover(kind);
        clearBetweenKinds(data);
    }
}

// A scan whose pass has ended is in the copy whole at once, not only when
// the next copy falls due: an anisotropy scan killed as its second scan
// begins (the first one's points all measured a moment before) comes back
// with the first scan whole and unmarked.
TEST_F(AutosaveRecoveryTest, AScanThatEndedJustBeforeAKillComesBackWhole)
{
    const QString data = dataFolder();
    TQAZAppForm* f = &start();
    const QDir autosave(QString::fromStdString(AutosaveFolder()));
    std::map<QString, QByteArray> files;
    std::string name, container;
    std::vector<float> whole;
    const Kind kind{"anisotropy scan", "ExAnisoScanItem", {}, shortDwell, {}, 0};
    TPlot2DDlg* window = runUntil(*f, kind, [&](TPlot2DDlg& w) {
        const TMeasContainer& held = w.container();
        if (held.ScanCount() < 2 || tracePoints(w, held.ScanCount() - 1) > 1)
            return false;
        files = killedNow(autosave);
        name = held.GetScan(0).GetDescription();
        whole = dataOf(held.GetScan(0));
        container = held.GetDescription();
        return true;
    });
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(files.empty());
    ASSERT_GT(whole.size(), 2u);
    const TMeasContainer* recovered = recoveredAtNextStart(f, files, data, container);
    ASSERT_NE(recovered, nullptr);
    ASSERT_GE(recovered->ScanCount(), 1);
    EXPECT_EQ(recovered->GetScan(0).GetDescription(), name);
    EXPECT_EQ(dataOf(recovered->GetScan(0)), whole);
    exitProgram(*f);
}

// The manual window's New and Add count into a decay until the operator
// stops it: a program killed meanwhile loses no more than the last few
// seconds of the decay. The next start offers the window as it stood, the
// decay being counted marked partial, with the counts and the acquisition
// time it had when the copy came; a decay Add measured into a window
// before is whole.
TEST_F(AutosaveRecoveryTest, TheManualWindowsDecayIsKeptWhileItCounts)
{
    saveStopsAfter("3600");
    const QString data = dataFolder();
    TickingDisplay ticking(clock);
    TQAZAppForm* f = &start();
    const QDir autosave(QString::fromStdString(AutosaveFolder()));
    f->Item("VexaNewMeasurement")->trigger();
    auto* manual = f->findChild<TFormCardOnlyControl*>();
    ASSERT_NE(manual, nullptr);

    struct Killed {
        std::map<QString, QByteArray> files;
        std::vector<std::string> names;
        std::vector<std::vector<float>> values; // the window's decays at the kill
    };
    // The button pressed; once its decay counts, the clock moves on by the
    // copy's interval, and at the next block the autosave folder is taken
    // as a kill leaves it; then Stop.
    auto killWhileCounting = [&](QPushButton* button) {
        Killed killed;
        double whenDue = -1;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            const auto windows = TPlot2DDlg::openWindows();
            if (!manual->Acquiring() || windows.size() != 1 || !killed.files.empty())
                return;
            TPlot2DDlg& w = *windows.front();
            const int last = w.container().ScanCount() - 1;
            if (whenDue < 0) {
                if (traceCounts(w, last) > 0) {
                    whenDue = traceCounts(w, last);
                    clock.advance(RunCopyTimer::IntervalMs);
                }
                return;
            }
            if (traceCounts(w, last) <= whenDue)
                return;
            killed.files = killedNow(autosave);
            killed.names = descriptions(&w.container());
            for (int k = 0; k <= last; ++k)
                killed.values.push_back(k < last ? dataOf(w.container().GetScan(k)) : traceValues(w, k));
            manual->StopButton()->click();
        });
        hand.start();
        button->setEnabled(true);
        button->click();
        hand.stop();
        return killed;
    };
    const Killed afterNew = killWhileCounting(manual->StartButton());
    ASSERT_EQ(afterNew.names.size(), 1u);
    const Killed afterAdd = killWhileCounting(manual->PauseButton());
    ASSERT_EQ(afterAdd.names.size(), 2u);

    for (const Killed* killed : {&afterNew, &afterAdd}) {
        SCOPED_TRACE(killed == &afterNew ? "New" : "Add");
        ASSERT_FALSE(killed->files.empty()) << "nothing in the autosave folder while the decay counted";
        if (killed != &afterNew)
            f = &start();
        const TMeasContainer* recovered = recoveredAtNextStart(f, killed->files, data, "Decay");
        ASSERT_NE(recovered, nullptr);
        std::vector<std::string> names = killed->names;
        names.back() += " (partial)";
        EXPECT_EQ(descriptions(recovered), names);
        const size_t last = names.size() - 1;
        for (size_t k = 0; k < last; ++k)
            EXPECT_EQ(dataOf(recovered->GetScan(int(k))), killed->values[k]) << "a decay measured before";
        const std::vector<float> kept = dataOf(recovered->GetScan(int(last)));
        const std::vector<float>& atKill = killed->values[last];
        ASSERT_EQ(kept.size(), atKill.size());
        EXPECT_GT(std::accumulate(kept.begin(), kept.end(), 0.0), 0.0);
        for (size_t i = 0; i < kept.size(); ++i)
            ASSERT_LE(kept[i], atKill[i]) << "channel " << i;
        const auto* decay = dynamic_cast<const TTimeScan*>(&recovered->GetScan(int(last)));
        ASSERT_NE(decay, nullptr);
        EXPECT_GE(decay->GetAcqTime(), RunCopyTimer::IntervalMs / 1000.0f);
        clearBetweenKinds(data);
    }
}

// Every command that starts a measurement, wherever the operator finds it,
// starts in the run scope and keeps its measurement while it counts. The
// commands are the program's own: the walk presses every item the menu bar
// offers (the main window's menus; a plot window's, merged into the bar
// while that window is active) and every button of the manual and the
// time-tagged windows, answering a set-up with Start (its fields filled for
// a short run) and every other dialog with Cancel. A command during which a
// run fills a window measures: while it fills, the run scope is open and,
// once the copy is due, the autosave folder holds the measurement's copy
// (its record and data, or a time-tagged run's events), taken as a kill
// leaves it, and the run stopped. After the walk the program ends, the
// copies are put back and the next start offers each of them. The
// commands found measuring are those the operator knows to.
class EveryMeasuringCommandTest : public AutosaveRecoveryTest {
protected:
    struct Walked {
        std::string command;
        bool inRunScope = false;
        bool filledWhenCopied = false;
        std::map<QString, QByteArray> copies; // as a kill while it counted leaves them
    };

    EveryMeasuringCommandTest()
    {
        // What the set-ups need to measure at once, as the other recovery
        // tests store it.
        saveStopsAfter("20");
        multipleOfSampleOne(2);
        tresOfSampleOne();
        lifetimeTemperatureOfSampleOne();
        kineticOfSampleOne();
        sampleInBath();
        Registry::instance().writeDWord(Hive::LocalMachine, instrument::InstrumentKey, "StandardLamp", 1);
    }

    // A set-up's fields for a short run, whichever set-up it is.
    static void fillForAShortRun(QWidget& dlg)
    {
        shortDwell(dlg);
        fourRowMap(dlg);
        bathFromRoom(dlg);
        temperatureMapOver(&dlg, "450");
        lifetimeTemperatureRun(&dlg);
    }

    // The copies in the autosave folder written since `before`: a record
    // beside its data file, or a time-tagged run's events past their header.
    static std::map<QString, QByteArray> newCopies(const QDir& autosave,
                                                   const std::map<QString, QByteArray>& before)
    {
        std::map<QString, QByteArray> out;
        const auto files = killedNow(autosave);
        for (const auto& [name, bytes] : files) {
            if (const auto was = before.find(name); was != before.end() && was->second == bytes)
                continue;
            if (name.endsWith(".run") && bytes.contains("Container=")) {
                const auto data = files.find(name.left(name.size() - 4) + ".fl");
                if (data != files.end() && !data->second.isEmpty()) {
                    out[name] = bytes;
                    out[data->first] = data->second;
                }
            } else if (name.endsWith(".tt")) {
                const qsizetype head = bytes.indexOf("\n\n");
                if (head >= 0 && bytes.size() > head + 2)
                    out[name] = bytes;
            }
        }
        return out;
    }

    // A run fills a window now: a plot window that was not live before the
    // command, the manual window's decay or a time-tagged run's log.
    static bool aRunFills(TQAZAppForm& f, const std::set<TPlot2DDlg*>& liveBefore)
    {
        for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
            if (w->live() && !liveBefore.count(w))
                return true;
        for (TFormCardOnlyControl* m : f.findChildren<TFormCardOnlyControl*>())
            if (m->Acquiring())
                return true;
        for (TFormTT* log : f.findChildren<TFormTT*>())
            if (log->FilledByRun())
                return true;
        return false;
    }

    // Presses each command (`press` answers false when the command is not
    // offered as it stands) with the walking operator's answers; returns
    // those during which a run filled a window.
    std::vector<Walked> walk(TQAZAppForm& f, const std::vector<std::string>& commands,
                             const std::function<bool(const std::string&)>& press)
    {
        const QDir autosave(QString::fromStdString(AutosaveFolder()));
        std::vector<Walked> measuring;
        Walked now;
        bool filled = false, stopped = false;
        int shows = 0;
        uint32_t filledAt = 0;
        const QWidget* answered = nullptr;
        std::map<QString, QByteArray> before;
        std::set<TPlot2DDlg*> liveBefore;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (modal == answered)
                    return;
                answered = modal;
                if (auto* q = qobject_cast<TCloseQueryDlg*>(modal)) {
                    q->done(TCloseQueryDlg::NoAll);
                    return;
                }
                if (auto* button = modal->findChild<QPushButton*>(shows == 0 ? "StartBtn" : "CancelBtn")) {
                    if (shows++ == 0)
                        fillForAShortRun(*modal);
                    button->click();
                    return;
                }
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
                else
                    modal->close();
                return;
            }
            answered = nullptr;
            if (stopped)
                return;
            const bool fills = aRunFills(f, liveBefore);
            if (!filled) {
                if (!fills)
                    return;
                // The copy falls due at the run's next point or block.
                filled = true;
                now.inRunScope = RunScope::active();
                clock.advance(RunCopyTimer::IntervalMs);
                filledAt = clock.nowMs();
                return;
            }
            auto copies = newCopies(autosave, before);
            if (copies.empty() && clock.nowMs() - filledAt < 60000)
                return;
            now.copies = std::move(copies);
            now.filledWhenCopied = fills;
            stopped = true;
            for (TFormCardOnlyControl* m : f.findChildren<TFormCardOnlyControl*>())
                if (m->Acquiring()) {
                    m->StopButton()->click();
                    return;
                }
            QWidget* target = QApplication::focusWidget();
            if (!target)
                target = QApplication::activeWindow();
            QTest::keyClick(target ? target : &f, Qt::Key_Escape);
        });
        // The operator: Yes to the stop question and to dropping a
        // time-tagged run's events, every file and printer dialog
        // cancelled, every other box answered with its default button.
        ui.answerWhenAsked("Stop measurement ?", MrYes);
        ui.answerWhenAsked("Do you want to discard", MrYes);
        ui.setCancelUnqueuedDialogs(true);
        hand.start();
        for (const std::string& command : commands) {
            now = Walked{command};
            filled = stopped = false;
            shows = 0;
            answered = nullptr;
            before = killedNow(autosave);
            liveBefore.clear();
            for (TPlot2DDlg* w : TPlot2DDlg::openWindows())
                if (w->live())
                    liveBefore.insert(w);
            if (!press(command))
                continue;
            // A menu's command starts once the menu has returned.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(aRunFills(f, liveBefore)) << command << ": the run outlived its command";
            if (filled)
                measuring.push_back(now);
        }
        hand.stop();
        ui.setCancelUnqueuedDialogs(false);
        return measuring;
    }

    // The names of the items the menu bar offers as it stands, but the
    // program's end (File > Exit ends the walk's program, which the check
    // after it does itself).
    static std::vector<std::string> offeredItems(TQAZAppForm& f)
    {
        std::vector<QAction*> items;
        for (QAction* a : f.menuBar()->actions())
            if (a->isVisible() && a->isEnabled() && a->menu())
                reachableItems(a->menu(), items);
        const SharedMenuItem& exit = sharedMenuItem(MainItem::Exit);
        std::vector<std::string> names;
        for (QAction* a : items) {
            const std::string name = a->objectName().toStdString();
            if (!name.empty() && name != exit.name && name != exit.windowName())
                names.push_back(name);
        }
        return names;
    }

    // The item of the menu bar, with the program idle as the walk began:
    // the manual window, which the walk's own commands open, closed first.
    static bool pressItem(TQAZAppForm& f, const std::string& name)
    {
        if (auto* manual = f.findChild<TFormCardOnlyControl*>(); manual && manual->isVisible())
            manual->close();
        QAction* a = offered(f, QString::fromStdString(name));
        if (a)
            a->trigger();
        return a != nullptr;
    }

    // A decay window of the card's channel count, the manual window's Add
    // can measure into; shown and made the active window when it is gone.
    TPlot2DDlg* decayWindow(TQAZAppForm& f)
    {
        const auto open = TPlot2DDlg::openWindows();
        if (!decayWindow_ || std::find(open.begin(), open.end(), decayWindow_.data()) == open.end()) {
            auto* container = new TMeasContainer("Other", 1500, "Multiple Scans");
            auto decay = std::make_unique<TTimeScan>("Decay1", 5000, "Time Scan");
            decay->SetTimeAxis(1024, 1, 50.0f / 1024, 1, 20);
            decay->AllocateData();
            container->AddScanAndShow(std::move(decay));
            QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
            decayWindow_ = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
            if (decayWindow_)
                decayWindow_->ClearLiveMode();
        }
        if (decayWindow_)
            f.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(decayWindow_->parentWidget()));
        return decayWindow_;
    }

    // The manual window opened by `item` (the manual or the time-tagged
    // one), opened again when the walk closed it, the decay window active.
    TFormCardOnlyControl* manualWindow(TQAZAppForm& f, const char* item)
    {
        decayWindow(f);
        auto* manual = f.findChild<TFormCardOnlyControl*>();
        if (!manual || !manual->isVisible() || manualItem_ != item) {
            f.Item(item)->trigger();
            manualItem_ = item;
            manual = f.findChild<TFormCardOnlyControl*>();
        }
        return manual;
    }

    // The names of the buttons the window offers as it stands.
    static std::vector<std::string> offeredButtons(QWidget& w)
    {
        std::vector<std::string> names;
        for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && !b->objectName().isEmpty())
                names.push_back(b->objectName().toStdString());
        return names;
    }

    // The walk's copies put back after the program's end, as the kills
    // left them: the next start offers each measurement once, named after
    // its container (a time-tagged run's events after its run).
    void offeredAtNextStart(TQAZAppForm*& f, const std::vector<Walked>& walked, const QString& data)
    {
        // A window measured into twice has one copy, as its latest run left it.
        std::map<QString, QByteArray> files;
        for (const Walked& w : walked)
            for (const auto& [name, bytes] : w.copies)
                files[name] = bytes;
        std::multiset<std::string> expected;
        for (const auto& [name, bytes] : files) {
            const QByteArray key = name.endsWith(".run") ? "Container=" : name.endsWith(".tt") ? "Name=" : "";
            if (key.isEmpty())
                continue;
            for (const QByteArray& line : bytes.split('\n'))
                if (line.startsWith(key))
                    expected.insert(line.mid(key.size()).toStdString());
        }
        const QDir autosave(QString::fromStdString(AutosaveFolder()));
        exitProgram(*f);
        putBack(autosave, files);
        ui.clear();
        f = &start();
        EXPECT_TRUE(std::any_of(ui.messages().begin(), ui.messages().end(), [](const auto& m) {
            return m.caption == "Recovered Measurement";
        })) << "nothing was offered";
        std::multiset<std::string> offered;
        for (const QString& name : QDir(data).entryList({"*.fl", "*.txt"}, QDir::Files)) {
            if (name.endsWith("H.txt"))
                continue; // the histogram beside an event list
            offered.insert(name.section(" recovered ", 0, 0).toStdString());
        }
        EXPECT_EQ(offered, expected);
        EXPECT_TRUE(autosave.entryList(QDir::Files).isEmpty()) << "a copy was not taken";
        exitProgram(*f);
    }

    // Each command found measuring started in the run scope, had its copy
    // while its run filled the window, and is one of `known`; every one of
    // `known` was found.
    static void expectKeptWhileCounting(const std::vector<Walked>& walked, const std::set<std::string>& known)
    {
        std::set<std::string> found;
        for (const Walked& w : walked) {
            SCOPED_TRACE(w.command);
            found.insert(w.command);
            EXPECT_TRUE(w.inRunScope) << "the run started outside the one start path";
            EXPECT_FALSE(w.copies.empty()) << "no recovery copy while it counted";
            EXPECT_TRUE(w.filledWhenCopied) << "the copy came only after the run";
        }
        EXPECT_EQ(found, known);
    }

    // Every item the menu bar offers, with a plot window active or none.
    void walkTheMenuBar(bool plotWindow)
    {
        const QString data = dataFolder();
        TickingDisplay ticking(clock);
        TQAZAppForm* f = &start();
        if (plotWindow) {
            ASSERT_NE(decayWindow(*f), nullptr);
        }
        const auto walked = walk(*f, offeredItems(*f), [&](const std::string& name) {
            if (plotWindow)
                decayWindow(*f);
            else
                f->mdiArea()->setActiveSubWindow(nullptr);
            return pressItem(*f, name);
        });
        std::set<std::string> known;
        for (MainItem item : MeasuringItems)
            known.insert(plotWindow ? sharedMenuItem(item).windowName() : sharedMenuItem(item).name);
        expectKeptWhileCounting(walked, known);
        offeredAtNextStart(f, walked, data);
    }

    // The menu items the operator knows to measure.
    static constexpr MainItem MeasuringItems[] = {
        MainItem::LTMultiple,  MainItem::LTExScan,    MainItem::LTEmScan,    MainItem::LTAniso,
        MainItem::LTTemp,      MainItem::EmScan,      MainItem::ExScan,      MainItem::SynScan,
        MainItem::Em1CorrScan, MainItem::Em2CorrScan, MainItem::ExCorrScan,  MainItem::EmAnisoScan,
        MainItem::ExAnisoScan, MainItem::KineticScan, MainItem::TempScan,    MainItem::EmMap,
        MainItem::SynMap,      MainItem::TempMap,
    };

    QPointer<TPlot2DDlg> decayWindow_;
    std::string manualItem_;
};

// The main window's menus, no plot window active.
TEST_F(EveryMeasuringCommandTest, TheMainWindowsMenus)
{
    walkTheMenuBar(false);
}

// The menu bar while a plot window is active: its menus in place of the
// main window's of the same place.
TEST_F(EveryMeasuringCommandTest, APlotWindowsMenus)
{
    walkTheMenuBar(true);
}

// The buttons of the manual window and of the time-tagged one, a decay
// window active for Add.
TEST_F(EveryMeasuringCommandTest, TheManualAndTimeTaggedWindowsButtons)
{
    const QString data = dataFolder();
    TickingDisplay ticking(clock);
    TQAZAppForm* f = &start();
    std::vector<Walked> walked;
    for (const char* item : {"VexaNewMeasurement", "ActionNewTT"}) {
        TFormCardOnlyControl* manual = manualWindow(*f, item);
        ASSERT_NE(manual, nullptr);
        for (Walked& w : walk(*f, offeredButtons(*manual), [&](const std::string& name) {
                 QAbstractButton* b = manualWindow(*f, item)->findChild<QAbstractButton*>(QString::fromStdString(name));
                 if (!b || !b->isVisible() || !b->isEnabled())
                     return false;
                 b->click();
                 return true;
             })) {
            w.command = std::string(item) + " " + w.command;
            walked.push_back(std::move(w));
        }
    }
    // New and Add of each: the time-tagged window's Add measures a decay
    // into the active window.
    expectKeptWhileCounting(walked, {"VexaNewMeasurement sbSampleSetupLiveStart",
                                     "VexaNewMeasurement sbSampleSetupLivePause",
                                     "ActionNewTT sbSampleSetupLiveStart", "ActionNewTT sbSampleSetupLivePause"});
    offeredAtNextStart(f, walked, data);
}

// A window of a run stays the run's until the run ends: the operator's
// close between two decays is refused, the window keeps measuring, and a
// crash later in the run leaves its copy with the others, offered at the
// next start.
TEST_F(AutosaveRecoveryTest, AWindowTheOperatorTriedToCloseDuringTheRunIsOfferedAfterACrash)
{
    const QString data = dataFolder();
    TQAZAppForm* f = &start();
    const QDir autosave(QString::fromStdString(AutosaveFolder()));
    // The operator closes sample 1's window while sample 2 acquires.
    multipleOfSamplesOneAndTwo();
    const std::set<TPlot2DDlg*> before = windowsNow();
    QTimer answerNo;
    answerNo.setInterval(0);
    QObject::connect(&answerNo, &QTimer::timeout, [] {
        if (auto* q = qobject_cast<TCloseQueryDlg*>(QApplication::activeModalWidget()))
            q->done(TCloseQueryDlg::No);
    });
    answerNo.start();
    std::string closed;
    std::map<QString, QByteArray> files; // as a crash leaves them, the latest before the run ended
    QTimer hand;
    hand.setInterval(0);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            return;
        const auto windows = newWindows(before);
        if (!closed.empty()) {
            files = killedNow(autosave);
            return;
        }
        if (windows.size() < 2 || windows.front()->live() || windows.front()->container().ScanCount() < 1
            || !anyWindowLive())
            return;
        closed = windows.front()->container().GetDescription();
        windows.front()->parentWidget()->close();
    });
    hand.start();
    runFromMenu(*f, "LTMultipleItem");
    hand.stop();
    answerNo.stop();
    ASSERT_FALSE(closed.empty()) << "no moment between decays came";
    EXPECT_TRUE(std::any_of(ui.messages().begin(), ui.messages().end(), [](const auto& m) {
        return m.text == "Stop the measurement before closing its window.";
    })) << "the close was not refused";

    exitProgram(*f);
    putBack(autosave, files);
    ui.clear();
    f = &start();
    const QStringList recovered = QDir(data).entryList({"*.fl"}, QDir::Files);
    EXPECT_TRUE(std::any_of(recovered.begin(), recovered.end(), [&](const QString& name) {
        return name.startsWith(QString::fromStdString(closed) + " ");
    })) << recovered.join(", ").toStdString();
    exitProgram(*f);
}

// What a crash left in the autosave folder, as the next start finds it: a
// copy whose measurement's name begins with a dot is recovered as a file
// the operator sees (not a hidden one), and a copy that cannot be read is
// told as not opened, the box saying so after the opening was tried.
TEST_F(AutosaveRecoveryTest, TheNextStartTellsWhichCopiesItOpenedUnderNamesThatShow)
{
    const QString data = dataFolder();
    TQAZAppForm* f = &start();
    const QDir autosave(QString::fromStdString(AutosaveFolder()));
    exitProgram(*f);

    // Two copies with their records, as the run wrote them: a whole one of
    // ".Em" and one of "Damaged" cut off where the program ended.
    leaveCopy(autosave, "RunAAAAAA", ".Em", "2026-12-14 10-00-00", false);
    leaveCopy(autosave, "RunBBBBBB", "Damaged", "2026-12-14 10-00-00", true);

    ui.clear();
    f = &start();
    const QString shown = data + "/_Em recovered 2026-12-14 10-00-00.fl";
    const QString damaged = data + "/Damaged recovered 2026-12-14 10-00-00.fl";
    EXPECT_TRUE(QFileInfo::exists(shown)) << QDir(data).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    EXPECT_TRUE(QDir(data).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty()) << "a hidden file";
    const auto told = std::find_if(ui.messages().begin(), ui.messages().end(),
                                   [](const auto& m) { return m.caption == "Recovered Measurement"; });
    ASSERT_NE(told, ui.messages().end());
    // Told once the opening was tried, with what is open.
    EXPECT_FALSE(told->text.contains("It is opened now")) << told->text.toStdString();
    EXPECT_TRUE(told->text.contains("It could not be opened:\n" + damaged)) << told->text.toStdString();
    EXPECT_TRUE(told->text.contains("The rest is opened now")) << told->text.toStdString();
    const auto opened = TPlot2DDlg::openWindows();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(dataOf(opened.front()->container().GetScan(0)), (std::vector<float>{1, 2, 3}));
    exitProgram(*f);
}

// A record damaged or written by hand: its texts make no path. The copy
// beside it is recovered into the data folder under a name of its own
// (the data file's time in place of the record's), nothing is written
// where the record's text points, and the pair is offered once.
TEST_F(AutosaveRecoveryTest, ARecordsTextsReachNoPathAndItsCopyIsKept)
{
    const QString data = dataFolder();
    TQAZAppForm* f = &start();
    const QDir autosave(QString::fromStdString(AutosaveFolder()));
    exitProgram(*f);
    leaveCopy(autosave, "RunZZZZZZ", "Em/../..", "x/../../../../esc/escaped", false);
    const QString stamp =
        QFileInfo(autosave.filePath("RunZZZZZZ.fl")).lastModified().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));

    ui.clear();
    f = &start();
    EXPECT_FALSE(std::any_of(ui.messages().begin(), ui.messages().end(),
                             [](const auto& m) { return m.caption == "File Not Found"; }));
    EXPECT_EQ(QDir(data).entryList(QDir::Files).join(", ").toStdString(),
              ("Em_.._.. recovered " + stamp + ".fl").toStdString());
    EXPECT_TRUE(autosave.entryList(QDir::Files).isEmpty()) << autosave.entryList(QDir::Files).join(", ").toStdString();
    for (const QString& outside : {tmp_.path() + "/esc", QDir(data).filePath("../../esc")})
        EXPECT_FALSE(QFileInfo::exists(outside)) << outside.toStdString();
    const auto opened = TPlot2DDlg::openWindows();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(dataOf(opened.front()->container().GetScan(0)), (std::vector<float>{1, 2, 3}));
    exitProgram(*f);

    // Offered once.
    ui.clear();
    f = &start();
    EXPECT_TRUE(TPlot2DDlg::openWindows().empty());
    EXPECT_FALSE(std::any_of(ui.messages().begin(), ui.messages().end(),
                             [](const auto& m) { return m.caption == "Recovered Measurement"; }));
    exitProgram(*f);
}

// The operator had last opened a file from another folder than the data
// folder (File > Open) when the program was killed after a run: the next
// start puts the run's copy into the data folder, and the recovered
// window's Save As proposes the data folder. A killed program never writes
// the folder it last opened from: the next start finds the data folder it
// found before.
TEST_F(AutosaveRecoveryTest, ARecoveredWindowIsSavedFromTheDataFolder)
{
    const QString data = dataFolder();
    const QString elsewhere = tmp_.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    {
        TMeasContainer saved("", 1500, "Multiple Scans");
        auto decay = std::make_unique<TTimeScan>("Saved decay", 5000, "Time Scan");
        decay->SetTimeAxis(1024, 1, 0.05f, 1, 20);
        decay->Data() = decayCounts(1024, 300);
        saved.AddScan(std::move(decay));
        ASSERT_TRUE(saved.SaveAs((elsewhere + "/Saved decay.fl").toStdString()));
    }
    TQAZAppForm* f = &start();
    const QDir autosave(QString::fromStdString(AutosaveFolder()));
    ui.answerFiles(QStringList{elsewhere + "/Saved decay.fl"});
    f->Item("OpenItem")->trigger();
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
    multipleOfSampleOne(1);
    runFromMenu(*f, "LTMultipleItem");
    const std::map<QString, QByteArray> files = killedNow(autosave);
    ASSERT_FALSE(files.empty());
    exitProgram(*f);
    // Exit wrote the folder last opened from as the data folder; the kill
    // would have left the one the program started with.
    Registry::instance().writeString(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\Paths", "DataDir",
                                     data.toStdString());
    putBack(autosave, files);
    ui.clear();
    f = &start();
    const QStringList kept = QDir(data).entryList({"*.fl"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << "not recovered into the data folder";
    EXPECT_TRUE(QDir(elsewhere).entryList({"*recovered*"}, QDir::Files).isEmpty());
    const auto opened = TPlot2DDlg::openWindows();
    ASSERT_EQ(opened.size(), 1u);
    TPlot2DDlg& recovered = *opened.front();

    // File > Save As in the recovered window, cancelled.
    f->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(recovered.parentWidget()));
    ui.answerFile(std::nullopt);
    recovered.item(QStringLiteral("SaveAsItem"))->trigger();
    ASSERT_FALSE(ui.fileDialogs().empty());
    EXPECT_EQ(QDir(ui.fileDialogs().back().folder).absolutePath(), QDir(data).absolutePath());
    exitProgram(*f);
}

// Between two acquisitions the operator may insert scans into a run's
// window or delete some (Window > Insert scans, Delete scans). A run draws
// each decay into the trace of that decay wherever it now stands in its
// window, so that the window draws what its container holds, and a file
// saved from it reads back into the same picture. Delete scans makes a new
// window of the scans it keeps: the run's window stays the run's to its
// end, with every decay.
class RunTracesTest : public RunRoutesTest {
protected:
    // A saved decay of the card's 1024 channels, opened from its file.
    TPlot2DDlg* openSavedDecay(TQAZAppForm& f)
    {
        auto c = std::make_unique<TMeasContainer>("", 1500, "Multiple Scans");
        auto decay = std::make_unique<TTimeScan>("Saved decay", 5000, "Time Scan");
        decay->SetTimeAxis(1024, 1, 0.05f, 1, 20);
        decay->Data() = decayCounts(1024, 300);
        c->AddScan(std::move(decay));
        // Saved alone, the decay takes the file's name.
        const QString path = tmp_.filePath(QStringLiteral("Saved decay.fl"));
        EXPECT_TRUE(c->SaveAs(path.toStdString()));
        return open(f, path);
    }
    TPlot2DDlg* open(TQAZAppForm& f, const QString& path)
    {
        ui.answerFiles(QStringList{path});
        f.Item("OpenItem")->trigger();
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
    }
    // The window's Window menu item chosen with the window active; `drive`
    // gets the dialog it shows.
    void chooseInWindow(TQAZAppForm& f, TPlot2DDlg& window, const char* item,
                        const std::function<void(QDialog&)>& drive)
    {
        f.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window.parentWidget()));
        QAction* a = offered(f, QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item << " is not offered";
        QTimer::singleShot(0, [drive] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                drive(*d);
        });
        a->trigger();
    }
    // Clicks the row of the dialog's list that reads `text`.
    static void clickRow(QDialog& d, const QString& text, bool twice = false)
    {
        auto* list = d.findChild<QTreeWidget*>(QStringLiteral("ListViewMeas"));
        const QList<QTreeWidgetItem*> rows = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << text.toStdString() << " is not listed";
        const QPoint at = list->visualItemRect(rows.front()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Window > Insert scans: the saved decay, "Add to existing window", OK.
    void insertSavedDecay(TQAZAppForm& f, TPlot2DDlg& into)
    {
        chooseInWindow(f, into, "InsertScansItem", [](QDialog& d) {
            clickRow(d, QStringLiteral("Saved decay"));
            for (QRadioButton* r : d.findChildren<QRadioButton*>())
                if (r->text() == QLatin1String("Add to existing window"))
                    r->click();
            d.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
    }
    // Window > Delete scans: into the window's container, Decay1, OK.
    void deleteFirstDecay(TQAZAppForm& f, TPlot2DDlg& from)
    {
        const QString container = QString::fromStdString(from.container().GetDescription());
        chooseInWindow(f, from, "DeleteScansItem", [container](QDialog& d) {
            clickRow(d, container, true);
            clickRow(d, QStringLiteral("Decay1"));
            d.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
    }
    static std::vector<std::vector<float>> traceValues(const TPlot2DDlg& window)
    {
        std::vector<std::vector<float>> out;
        for (const DrawnTrace& t : drawnTraces(window))
            out.push_back(t.values);
        return out;
    }
};

TEST_F(RunTracesTest, ARunDrawsEachDecayIntoItsOwnTraceWhateverTheOperatorInsertedOrDeleted)
{
    enum Act { Insert, Delete };
    struct Case {
        const char* name;
        int sampleMode; // 0 emission arm 1, 2 both arms
        Act act;
        // The window acted on, and the decays it holds by then.
        const char* window;
        int decaysBefore;
        // The run's window afterwards, and the scans it holds.
        const char* result;
        std::vector<std::string> scans;
    };
    const Case cases[] = {
        {"multiple: a saved decay inserted during the first wait", 0, Insert, "Sample1", 1, "Sample1",
         {"Decay1", "Saved decay", "Decay2", "Decay3"}},
        {"multiple, both arms: a saved decay inserted into EM1 during the second wait", 2, Insert, "Sample1-EM1", 2,
         "Sample1-EM1", {"Decay1 Em1", "Decay2 Em1", "Saved decay", "Decay3 Em1"}},
        {"multiple: Decay1 deleted during the second wait", 0, Delete, "Sample1", 2, "Sample1",
         {"Decay1", "Decay2", "Decay3"}},
        {"manual: a saved decay inserted between New and Add", 0, Insert, "Decay", 1, "Decay",
         {"Decay1", "Saved decay", "Decay2"}},
    };
    // Inserted scans keep their own names.
    Registry::instance().writeDWord(Hive::CurrentUser, "\\Software\\Qorv\\Vexa\\6.10\\WindowOptions",
                                    "ApplyFilenames", 0);
    TQAZAppForm& f = start();
    TPlot2DDlg* saved = openSavedDecay(f);
    ASSERT_NE(saved, nullptr);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSampleMode(1, c.sampleMode);
        const std::set<TPlot2DDlg*> before = windowsNow();
        // The run's window: of the open windows of that name (Delete scans
        // makes another), the one with the most scans.
        auto runWindow = [&](const char* name) -> TPlot2DDlg* {
            TPlot2DDlg* found = nullptr;
            for (TPlot2DDlg* w : newWindows(before))
                if (w->container().GetDescription() == name && !w->Closed()
                    && (!found || w->container().ScanCount() > found->container().ScanCount()))
                    found = w;
            return found;
        };
        auto act = [&](TPlot2DDlg& w) {
            if (c.act == Insert)
                insertSavedDecay(f, w);
            else
                deleteFirstDecay(f, w);
        };
        bool acted = false;
        if (std::string(c.window) == "Decay") {
            TLTLiveSampleSetupDlg::DecayCounter() = 0;
            f.Item("VexaNewMeasurement")->trigger();
            auto* manual = f.findChild<TFormCardOnlyControl*>();
            ASSERT_NE(manual, nullptr);
            manual->StartButton()->click(); // New
            ASSERT_NE(runWindow(c.window), nullptr);
            act(*runWindow(c.window));
            acted = true;
            manual->PauseButton()->setEnabled(true);
            manual->PauseButton()->click(); // Add, into the active window
            manual->close();
        } else {
            multipleOfSampleOne(3);
            writeFloat(Measurements + "\\Multiple", "DelayMins", 0.3);
            QTimer hand;
            hand.setInterval(0);
            QObject::connect(&hand, &QTimer::timeout, [&] {
                TPlot2DDlg* w = runWindow(c.window);
                if (acted || QApplication::activeModalWidget() || !w || w->live() || anyWindowLive()
                    || w->container().ScanCount() < c.decaysBefore
                    || !f.Label("OperationPanel")->text().contains("Waiting"))
                    return;
                acted = true;
                act(*w);
            });
            hand.start();
            runFromMenu(f, "LTMultipleItem");
        }
        ASSERT_TRUE(acted) << "no moment between acquisitions came";
        TPlot2DDlg* w = runWindow(c.result);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(descriptions(&w->container()), c.scans);
        if (c.act == Delete) {
            const auto made = newWindows(before);
            EXPECT_TRUE(std::any_of(made.begin(), made.end(), [&](TPlot2DDlg* other) {
                return other != w && descriptions(&other->container()) == std::vector<std::string>{"Decay2"};
            })) << "no window of the scans Delete kept";
        }
        for (TPlot2DDlg* made : newWindows(before)) {
            SCOPED_TRACE(made->container().GetDescription());
            if (!made->Closed())
                expectDrawsItsContainer(*made);
        }
        // The operator's next step: Save, and the file opened again.
        const QString path = tmp_.filePath(QStringLiteral("run%1.fl").arg(++n));
        ui.answerFile(path);
        w->item(QStringLiteral("SaveItem"))->trigger();
        TPlot2DDlg* reopened = open(f, path);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(traceValues(*reopened), traceValues(*w));
        for (TPlot2DDlg* made : newWindows(before)) {
            made->SuppressSavePrompt();
            made->parentWidget()->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    exitProgram(f);
}

} // namespace
} // namespace vexa::test
