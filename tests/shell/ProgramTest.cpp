// The program put together: start-up with the shipped configuration and the
// emulated card, a measurement file opened into a plot window on the MDI
// area that the main window drives, and the shut-down.

#include "platform/Clock.h"
#include "cardlib/emulator/EmulatedDriver.h"
#include "cardlib/emulator/EmulatorSettings.h"
#include "hardware/Devices.h"
#include "core/FilePath.h"
#include "core/FloatArray.h"
#include "platform/DynamicLibrary.h"
#include "core/MeasurementClasses.h"
#include "core/ModelOptions.h"
#include "plots/MainWindowPort.h"
#include "plots/PlotPrinter.h"
#include "platform/Registry.h"
#include "ScriptedUi.h"
#include "ShellTestSupport.h"
#include "hardware/StatusDisplay.h"
#include "shell/TCloseQueryDlg.h"
#include "core/TCorrFiles.h"
#include "widgets/TFloSpEdit.h"
#include "shell/TFormFileInformation.h"
#include "plots/TFormPlotOptions.h"
#include "shell/THistoryList.h"
#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TQAZAppForm.h"
#include "core/TScan.h"
#include "shell/TSelectCorrFiles.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "shell/TWindowOptions.h"
#include "TestSupport.h"
#include "shell/VexaProgram.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace programtest {

// A lifetime scan of the tests' own (type code 9300): the TScan record and
// the data.
class TProgramTestScan : public TScan {
public:
    static constexpr int32_t kCode = 9300;
    TProgramTestScan(const std::string& name, int32_t typeCode, const std::string& typeName)
        : TScan(name, typeCode, typeName, 2)
    {
    }
    std::unique_ptr<TMeasurement> NewInstance() const override
    {
        return std::make_unique<TProgramTestScan>("", 0, "");
    }
    void WriteToFile(vexa::NativeWriter& file) override
    {
        FHeaderSize = TScan::HeaderSize();
        TScan::WriteToFile(file);
        WriteData(file);
    }
    void ReadFromFile(vexa::NativeReader& file)
    {
        TScan::ReadFromFile(file);
        ReadData(file);
    }
};
const vexa::ScanClassRegistration<TProgramTestScan> registration(TProgramTestScan::kCode);

} // namespace programtest

namespace {

using programtest::TProgramTestScan;
using vexa::Hive;
using vexa::Registry;

// The item of that name in the menus of a menu bar, nullptr when none.
QAction* menuItem(const QList<QAction*>& actions, const QString& name)
{
    for (QAction* a : actions) {
        if (a->objectName() == name)
            return a;
        if (QMenu* m = a->menu())
            if (QAction* found = menuItem(m->actions(), name))
                return found;
    }
    return nullptr;
}

bool inside(const QObject* o, const QObject* ancestor)
{
    for (; o; o = o->parent())
        if (o == ancestor)
            return true;
    return false;
}

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest()
    {
        Registry& reg = Registry::instance();
        reg.deleteKey(Hive::CurrentUser, "\\Software");
        reg.deleteKey(Hive::LocalMachine, "\\Software");
        reg.importRegFile(vexa::test::fixturePath("../../data/Vexa.reg"));
    }

    TQAZAppForm& start(const std::vector<std::string>& files = {}) { return program->Start(files); }

    // A lifetime file of one decay, written by the model.
    std::string writeDecay(const char* name)
    {
        const std::string path = (dir.path() + "/" + name).toStdString();
        TMeasContainer c("", 1500, "Time Scans");
        auto scan = std::make_unique<TProgramTestScan>("Time Scan", TProgramTestScan::kCode, "Time Scan");
        scan->SetRange(0.0f, 9.0f, 1.0f);
        scan->Data() = vexa::FloatArray{1, 4, 9, 100, 60, 30, 15, 8, 4, 2};
        scan->UpdateYRange();
        c.AddScan(std::move(scan));
        c.SaveAs(path);
        EXPECT_TRUE(c.Saved);
        return path;
    }

    // Opens files through "&Open..." and returns the active plot window.
    TPlot2DDlg* openThroughMenu(TQAZAppForm& f, const std::string& path)
    {
        ui.answerFiles(QStringList{QString::fromStdString(path)});
        f.OpenItemClick();
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
    }

    vexa::ManualClock clock{0, 1};
    vexa::ScopedClock clockScope{clock};
    vexa::test::ScriptedUi ui;
    QTemporaryDir dir;
    std::unique_ptr<vexa::VexaProgram> program = std::make_unique<vexa::VexaProgram>();
};

TEST_F(ProgramTest, StartsWithTheShippedConfigurationAndFreesTheDevicesAtTheEnd)
{
    TQAZAppForm& f = start();
    ASSERT_FALSE(f.TerminationRequested());
    EXPECT_TRUE(f.HardwareOwner());
    ASSERT_TRUE(vexa::devicesCreated());
    EXPECT_EQ(vexa::applicationHandle(), &f);

    // The devices moved to their stored positions and wrote their readouts
    // on the main window's status panels.
    struct Readout {
        const char* label;
        QString text;
    };
    const Readout readouts[] = {
        {"ValueExWave", "350.00nm"},
        {"LabelEx", "Excitation  1200 g/mm 250nm blaze"},
        {"ValueExSlit", ",  1.35nm,"},
        {"ValueEm1Wave", "450.00nm"},
        {"ValueSamPos", "1"},
        {"OperationPanel", ""},
    };
    for (const Readout& r : readouts) {
        SCOPED_TRACE(r.label);
        ASSERT_NE(f.Label(r.label), nullptr);
        EXPECT_EQ(f.Label(r.label)->text(), r.text);
        EXPECT_EQ(vexa::statusDisplay().text(r.label), r.text.toStdString());
    }
    // A status text is drawn as it is set, before the call it announces
    // blocks the program: in its panel, or, wider than the panel, across
    // the status bar.
    {
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        QLabel* op = f.Label("OperationPanel");
        for (QWidget* w = op; w; w = w->parentWidget())
            w->show();
        op->installEventFilter(&counter);
        f.statusBar()->installEventFilter(&counter);
        vexa::statusDisplay().setText(vexa::OperationPanel, "Moving Excitation to 500.00 ...");
        EXPECT_GE(counter.paints, 1);
        op->removeEventFilter(&counter);
        f.statusBar()->removeEventFilter(&counter);
        vexa::statusDisplay().setText(vexa::OperationPanel, "");
    }
    vexa::statusDisplay().setPanelVisible(vexa::PanelTemp, true);
    EXPECT_FALSE(f.Panel(vexa::PanelTemp)->isHidden());
    // The abort state that the measurement windows see is the main window's
    // Abort Scan button.
    EXPECT_FALSE(vexa::statusDisplay().abortEnabled());
    vexa::statusDisplay().beginMeasurement();
    EXPECT_TRUE(vexa::statusDisplay().abortEnabled());
    vexa::statusDisplay().pressAbort();
    EXPECT_TRUE(f.AbortRequested());
    f.EndMeasurement();
    EXPECT_FALSE(vexa::statusDisplay().abortEnabled());

    // The card library binds to the emulated card: nothing is reported and
    // the measurement commands are on.
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(f.Item("VexaNewMeasurement")->isEnabled());

    f.ExitItemClick();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(vexa::devicesCreated());
}

TEST_F(ProgramTest, FileOpenedAtStartOffersTheLampSetUpOfTheShippedInstrument)
{
    // The shipped instrument shows its lamp set-up; a window opened from the
    // command line copies the main window's items after they were set.
    TQAZAppForm& f = start({writeDecay("start.fl")});
    ASSERT_EQ(TPlot2DDlg::openWindows().size(), 1u);
    TPlot2DDlg* w = TPlot2DDlg::openWindows().front();
    ASSERT_TRUE(f.Item("nFlampSetup")->isVisible());
    EXPECT_TRUE(w->item("nFLampSetup")->isVisible());
    EXPECT_TRUE(w->item("nFLampSetup")->isEnabled());
}

TEST_F(ProgramTest, OpenedFileIsAPlotWindowThatTheMainWindowDrives)
{
    TQAZAppForm& f = start();
    const std::string path = writeDecay("decay.fl");
    TPlot2DDlg* w = openThroughMenu(f, path);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(f.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(w->container().GetFileName(), path);
    EXPECT_EQ(w->TraceCount(), 1);
    EXPECT_EQ(w->size(), QSize(640, 480));
    // Cascade keeps that size rather than shrinking the window to its
    // smallest.
    f.resize(1200, 900);
    f.Cascade();
    EXPECT_EQ(w->size(), QSize(640, 480));

    // The main window sees the window through the adapter: its menus merged,
    // the data buttons on, the title naming it.
    vexa::ShellPlotWindow* plot = f.ActivePlotWindow();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot, f.PlotWindowOf(w));
    const QList<QAction*> bar = f.menuBar()->actions();
    EXPECT_TRUE(bar.contains(w->menu("FileMenu")->menuAction()));
    EXPECT_TRUE(bar.contains(w->menu("WindowMenu")->menuAction()));
    EXPECT_TRUE(f.Button("SaveBtn")->isEnabled());
    // The program carries the text view: its button is offered.
    EXPECT_TRUE(f.Button("AsTextSpeedBtn")->isEnabled());
    EXPECT_EQ(f.windowTitle(), "Vexa - " + w->windowTitle());

    // The file heads the recent files of the main window, of the plot
    // window and of the registry.
    ASSERT_FALSE(f.RecentNames().isEmpty());
    EXPECT_EQ(f.RecentNames().first().toStdString(), path);
    ASSERT_GE(plot->HistoryList()->GetCount(), 1);
    EXPECT_EQ(THistoryList::ItemFileName(plot->HistoryList()->GetItem(0)), path);
    const auto stored = Registry::instance().readValue(Hive::CurrentUser, "\\Software\\QAZ\\Pryn\\MRUList", "File0");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data, path);

    // The main window's items are its own, not the plot window's of the same
    // names; the plot window copies their state.
    EXPECT_FALSE(inside(f.Item("VexaNewMeasurement"), w));
    f.DisableNewMeasurementItems();
    EXPECT_FALSE(w->item("VexaNewMeasurement")->isEnabled());
    f.UpdateMenuItems(0);
    EXPECT_EQ(w->item("VexaNewMeasurement")->isEnabled(), f.Item("VexaNewMeasurement")->isEnabled());

    // Tool-bar buttons reach the window; the window's items reach the main
    // window.
    const bool grid = w->item("PopUpGrid")->isChecked();
    f.Button("GridSpeedBtn")->click();
    EXPECT_NE(w->item("PopUpGrid")->isChecked(), grid);
    EXPECT_EQ(f.Button("GridSpeedBtn")->isChecked(), !grid);
    w->item("ToolBarItem")->trigger();
    EXPECT_FALSE(f.Item("ToolBarItem")->isChecked());
    EXPECT_TRUE(f.SpeedPanel()->isHidden());
    bool plotDefaults = false;
    vexa::test::whenModal([&](QDialog* d) {
        plotDefaults = qobject_cast<TFormPlotOptions*>(d) != nullptr;
        d->reject();
    });
    w->item("Plot2DDefaultsItem")->trigger();
    EXPECT_TRUE(plotDefaults);

    // A window that closes itself takes its frame along; the data buttons go
    // off with the last window, the view and scale buttons released.
    EXPECT_TRUE(f.Button("As2DPlotSpeedBtn")->isChecked());
    EXPECT_TRUE(f.Button("SpeedButtonLogarithmic")->isChecked());
    w->close();
    // The window goes first, then its frame.
    for (int pass = 0; pass < 2; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(f.Button("SaveBtn")->isEnabled());
    for (const char* n : {"As2DPlotSpeedBtn", "As3DPlotSpeedBtn", "AsTextSpeedBtn", "AsContourPlotSpeedBtn",
                          "SpeedButtonLogarithmic", "SpeedButtonLinear"}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(f.Button(n)->isEnabled());
        EXPECT_FALSE(f.Button(n)->isChecked());
    }
    EXPECT_EQ(f.windowTitle(), "Vexa");
}

TEST_F(ProgramTest, FileNamesOutsideAsciiAreSavedOpenedListedAndShownAsSpelt)
{
    TQAZAppForm& f = start();
    // Plain, Latin-1 accents, CJK (outside Latin-1).
    for (const QString& name : {QStringLiteral("decay"), QStringLiteral("donn\u00e9es"),
                               QStringLiteral("\u6e2c\u5b9a\u30c7\u30fc\u30bf")}) {
        SCOPED_TRACE(name.toStdString());
        const QString qpath = dir.path() + "/" + name + ".fl";
        const std::string bytes = QFile::encodeName(qpath).toStdString();
        TPlot2DDlg* w = openThroughMenu(f, writeDecay("source.fl"));
        ASSERT_NE(w, nullptr);

        ui.answerFile(qpath);
        ASSERT_TRUE(w->SaveAsDialog());
        EXPECT_TRUE(QFile::exists(qpath));
        EXPECT_EQ(w->container().GetFileName(), bytes);
        EXPECT_EQ(w->windowTitle(), name + " : Time Scans");
        ASSERT_FALSE(f.RecentNames().isEmpty());
        EXPECT_EQ(f.RecentNames().first(), qpath);
        const auto stored =
            Registry::instance().readValue(Hive::CurrentUser, "\\Software\\QAZ\\Pryn\\MRUList", "File0");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->data, bytes);
        w->close();

        // Opened through the dialog and again from the recent files.
        for (bool recent : {false, true}) {
            SCOPED_TRACE(recent);
            if (recent) {
                f.HistoryListClick(THistoryList::ItemFileName(f.HistoryList()->GetItem(0)));
            } else {
                ui.answerFiles(QStringList{qpath});
                f.OpenItemClick();
            }
            QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
            auto* again = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->container().GetFileName(), bytes);
            EXPECT_EQ(again->TraceCount(), 1);
            EXPECT_EQ(again->windowTitle(), name + " : Time Scans");
            EXPECT_EQ(f.HistoryList()->GetItem(0)->statusTip(), qpath);
            EXPECT_TRUE(f.HistoryList()->GetItem(0)->text().endsWith(name + ".fl"));
            again->close();
        }
        for (int pass = 0; pass < 2; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ProgramTest, FailedSaveAsChangesNoNameAndIsNotReportedAsSaved)
{
    TQAZAppForm& f = start();
    const std::string path = writeDecay("kept.fl");
    TPlot2DDlg* w = openThroughMenu(f, path);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->container().Saved);
    const QString title = w->windowTitle();
    const QStringList recent = f.RecentNames();
    ui.setAutoAnswerMessages(true);
    ui.answerFile(dir.path() + "/no/such/folder/moved.fl");
    EXPECT_FALSE(w->SaveAsDialog());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(f.RecentNames(), recent);
    EXPECT_EQ(w->container().GetFileName(), path);
    // The next Save writes the file that exists.
    QFile::remove(QString::fromStdString(path));
    EXPECT_TRUE(w->Save());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
}

// A small file system, mounted read-only after a measurement file was put
// on it; unmounted again at the end. Mounting needs the right to mount.
class ReadOnlyFileSystem {
public:
    explicit ReadOnlyFileSystem(const QString& folder, const std::string& source) : folder_(folder)
    {
        const std::string path = folder.toStdString();
        if (!QDir().mkpath(folder) || ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") != 0) {
            error_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (!QFile::copy(QString::fromStdString(source), folder + "/existing.fl"))
            error_ = "cannot copy the file";
        else if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            error_ = std::strerror(errno);
    }
    ~ReadOnlyFileSystem()
    {
        if (mounted_)
            ::umount2(folder_.toStdString().c_str(), MNT_DETACH);
    }
    ReadOnlyFileSystem(const ReadOnlyFileSystem&) = delete;
    ReadOnlyFileSystem& operator=(const ReadOnlyFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; } // empty when ready

private:
    QString folder_;
    bool mounted_ = false;
    std::string error_;
};

// Save As onto a read-only file system, over a file there and as a new
// file: the operator learns the system's reason, and the window keeps its
// file, caption and the Recent Files list.
TEST_F(ProgramTest, SaveAsOntoAReadOnlyFileSystemNamesItAndChangesNoName)
{
    TQAZAppForm& f = start();
    const std::string path = writeDecay("kept.fl");
    ReadOnlyFileSystem readOnly(dir.path() + "/ro", path);
    if (!readOnly.mounted())
        GTEST_SKIP() << "no right to mount a file system here: " << readOnly.error();
    ASSERT_EQ(readOnly.error(), "");
    TPlot2DDlg* w = openThroughMenu(f, path);
    ASSERT_NE(w, nullptr);
    const QString title = w->windowTitle();
    const QStringList recent = f.RecentNames();
    QAction* saveAs = menuItem(w->menu("FileMenu")->actions(), "SaveAsItem");
    ASSERT_NE(saveAs, nullptr);
    ASSERT_TRUE(saveAs->isEnabled());
    ui.setAutoAnswerMessages(true);
    for (const char* name : {"existing.fl", "new.fl"}) {
        SCOPED_TRACE(name);
        ui.clear();
        ui.answerFile(dir.path() + "/ro/" + name);
        saveAs->trigger();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
        EXPECT_TRUE(ui.messages()[0].text.startsWith("Read-only file system")) << ui.messages()[0].text.toStdString();
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_EQ(f.RecentNames(), recent);
        EXPECT_EQ(w->container().GetFileName(), path);
    }
    EXPECT_FALSE(QFile::exists(dir.path() + "/ro/new.fl"));
}

// A card held by another program is reported by the card library, naming
// the lock; a lifetime command then adds no message of its own. Without a
// card the library shows nothing and the command says so.
TEST_F(ProgramTest, LifetimeCommandsReportAMissingOrHeldCardOnce)
{
    TQAZAppForm& f = start();
    struct Case {
        const char* item;
        bool held; // else no card on the bus
        QString text;
        QString caption;
    };
    const QString locked = QStringLiteral("Card locked (WD_CardRegister)\nCard may already be in use.");
    const Case cases[] = {
        {"LTMultipleItem", true, locked, "Darvo Card Error"},
        {"LTManualTCSPCItem", true, locked, "Darvo Card Error"},
        {"LTMultipleItem", false, "Could not find data acquisition card for DLL LifetimeQazPCI.DLL", "Error"},
        {"LTManualTCSPCItem", false, "Darvo Card not detected.", "Darvo Error"},
    };
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.held ? " held" : " no card"));
        vexa::emu::EmulatorSettings settings;
        settings.set(vexa::emu::Setting::NoCard, c.held ? 0 : 1);
        settings.saveToRegistry();
        // Another program's registration of the card: its lock on the
        // driver's lock file.
        const int fd = ::open(vexa::emu::EmulatedDriver::lockFilePath().c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        if (c.held) {
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        ui.clear();
        QAction* item = menuItem(f.menuBar()->actions(), c.item);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        QCoreApplication::processEvents(); // the command starts once the menu has returned
        ::close(fd);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_TRUE(ui.messages()[0].text.startsWith(c.text)) << ui.messages()[0].text.toStdString();
        EXPECT_EQ(ui.messages()[0].caption, c.caption);
        EXPECT_FALSE(f.ManualWindowFlag());
        EXPECT_TRUE(item->isEnabled());
    }
}

TEST_F(ProgramTest, FileNameThatIsNotUtf8OpensFromCommandLineDialogAndRecentFiles)
{
    // A name written by a system in Latin-1: no QString spells its bytes.
    const std::string bytes = QFile::encodeName(dir.path()).toStdString() + "/n9_d\xE9" "c\xE9.fl";
    ASSERT_EQ(std::rename(writeDecay("plain.fl").c_str(), bytes.c_str()), 0);
    auto shownFile = [](TQAZAppForm& f) -> std::string {
        QMdiSubWindow* sub = f.mdiArea()->activeSubWindow();
        auto* w = sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
        if (!w)
            return "no window";
        const std::string name = w->container().GetFileName();
        EXPECT_EQ(w->TraceCount(), 1);
        w->close();
        for (int pass = 0; pass < 2; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return name;
    };
    TQAZAppForm& f = start({bytes});
    EXPECT_EQ(shownFile(f), bytes);

    // The dialog hands back the name as the interface shows it.
    ui.answerFiles(QStringList{vexa::pathToQString(bytes)});
    f.OpenItemClick();
    EXPECT_EQ(shownFile(f), bytes);

    ASSERT_GE(f.HistoryList()->GetCount(), 1);
    f.HistoryListClick(THistoryList::ItemFileName(f.HistoryList()->GetItem(0)));
    EXPECT_EQ(shownFile(f), bytes);
    EXPECT_TRUE(ui.messages().empty());
    std::remove(bytes.c_str()); // the temporary folder cannot name it
}

TEST_F(ProgramTest, PrintSetupSetsUpThePrinterThePlotsPrintOn)
{
    TQAZAppForm& f = start();
    ui.answerPrinter(true);
    f.PrintSetupClick();
    ASSERT_EQ(ui.printerDialogs(), 1);
    EXPECT_EQ(ui.lastPrinter(), &vexa::plotPrinter());
}

TEST_F(ProgramTest, WindowMenuActivatesTheChosenWindow)
{
    TQAZAppForm& f = start();
    TPlot2DDlg* first = openThroughMenu(f, writeDecay("first.fl"));
    TPlot2DDlg* second = openThroughMenu(f, writeDecay("second.fl"));
    ASSERT_TRUE(first && second && first != second);
    ASSERT_EQ(f.mdiArea()->activeSubWindow()->widget(), second);
    for (TPlot2DDlg* chosen : {first, second}) {
        TPlot2DDlg* active = qobject_cast<TPlot2DDlg*>(f.mdiArea()->activeSubWindow()->widget());
        active->CreateChildWindowItems();
        QAction* item = nullptr;
        for (QAction* a : active->menu("WindowMenu")->actions())
            if (a->property("childWindow").isValid() && a->text().endsWith(chosen->windowTitle()))
                item = a;
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(f.mdiArea()->activeSubWindow()->widget(), chosen);
    }
}

TEST_F(ProgramTest, ShutDownAsksToSaveAModifiedWindow)
{
    TQAZAppForm& f = start();
    TPlot2DDlg* w = openThroughMenu(f, writeDecay("decay.fl"));
    ASSERT_NE(w, nullptr);
    w->container().Saved = false;

    for (int answer : {TCloseQueryDlg::Cancel, TCloseQueryDlg::No}) {
        SCOPED_TRACE(answer);
        QString question;
        vexa::test::whenModal([&](QDialog* d) {
            auto* q = qobject_cast<TCloseQueryDlg*>(d);
            ASSERT_NE(q, nullptr);
            question = q->Label1()->text() + " " + q->Label2()->text();
            d->done(answer);
        });
        f.ExitItemClick();
        EXPECT_EQ(question, "Do you want to save Time Scans: 'decay'?");
        const bool kept = answer == TCloseQueryDlg::Cancel;
        EXPECT_EQ(f.isVisible(), kept);
        EXPECT_EQ(vexa::devicesCreated(), kept);
        EXPECT_EQ(f.mdiArea()->subWindowList().size(), kept ? 1 : 0);
    }
}

// File > Close All asks each unsaved window in turn, the last first. While a
// question is up the program handles its messages, and a window may open
// (as a run or a queued command opens one) or another close and be freed
// meanwhile: a window opened then is closed too and asked like the rest
// ("No All" offered while others are open), a freed one is not touched, and
// no window is left.
TEST_F(ProgramTest, CloseAllClosesWhatOpensOrGoesWhileAQuestionIsUp)
{
    struct Case {
        const char* meanwhile;
        bool opens; // else the first window closes
        QStringList asked;
    };
    const Case cases[] = {{"a window opens", true, {"'c'?", "'late'?", "'b'?", "'a'?"}},
                          {"a window closes", false, {"'c'?", "'b'?"}}};
    TQAZAppForm& f = start();
    const std::string late = writeDecay("late.fl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        std::vector<QPointer<TPlot2DDlg>> windows;
        for (const char* name : {"a.fl", "b.fl", "c.fl"}) {
            windows.emplace_back(openThroughMenu(f, writeDecay(name)));
            ASSERT_TRUE(windows.back());
            windows.back()->container().Saved = false;
        }
        QStringList asked;
        std::vector<bool> noAll;
        std::function<void(QDialog*)> answer = [&](QDialog* d) {
            auto* q = qobject_cast<TCloseQueryDlg*>(d);
            ASSERT_NE(q, nullptr);
            asked << q->Label2()->text();
            noAll.push_back(q->NoAllBtn()->isEnabled());
            if (asked.size() == 1 && c.opens) {
                TPlot2DDlg* opened = openThroughMenu(f, late);
                ASSERT_NE(opened, nullptr);
                opened->container().Saved = false;
            } else if (asked.size() == 1) {
                // The first window, not asked yet, closes without a
                // question and is freed.
                windows[0]->CloseWithoutQuestion();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_FALSE(windows[0]);
            }
            if (asked.size() < c.asked.size())
                vexa::test::whenModal(answer);
            d->done(TCloseQueryDlg::No);
        };
        vexa::test::whenModal(answer);
        windows[1]->item(QStringLiteral("CloseAllItem"))->trigger();
        // The windows, then their frames.
        for (int round = 0; round < 2; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(TPlot2DDlg::openWindows().empty()) << "Close All left a window";
        EXPECT_TRUE(f.mdiArea()->subWindowList().isEmpty());
        // Set again for the question after the one a window opened during.
        if (c.opens && noAll.size() >= 3) {
            EXPECT_TRUE(noAll[0] && noAll[1] && noAll[2]);
        }
    }
}

// Close All ends at the window the operator keeps: Cancel in its save
// question, or Yes and then Cancel in Save As. The windows before it are
// not asked and stay as they were; the operator's next Close All, No to
// each, closes them all.
TEST_F(ProgramTest, CloseAllEndsAtTheWindowTheOperatorKeeps)
{
    struct Case {
        const char* name;
        int answer;
    };
    const Case cases[] = {{"Cancel", TCloseQueryDlg::Cancel}, {"Yes, then Cancel in Save As", TCloseQueryDlg::Yes}};
    TQAZAppForm& f = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QPointer<TPlot2DDlg>> windows;
        for (const char* name : {"a.fl", "b.fl", "c.fl"}) {
            windows.emplace_back(openThroughMenu(f, writeDecay(name)));
            ASSERT_TRUE(windows.back());
            // Measured, never saved: Yes asks for a file.
            windows.back()->container().Saved = false;
            windows.back()->container().HasFile = false;
        }
        // Another hand answers each question: the first with the case's
        // answer, any later one No.
        QStringList asked;
        int first = c.answer;
        QTimer hand;
        hand.setInterval(0);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (auto* q = qobject_cast<TCloseQueryDlg*>(QApplication::activeModalWidget())) {
                asked << q->Label2()->text();
                q->done(std::exchange(first, TCloseQueryDlg::No));
            }
        });
        hand.start();
        if (c.answer == TCloseQueryDlg::Yes)
            ui.answerFile(std::nullopt);
        windows[1]->item(QStringLiteral("CloseAllItem"))->trigger();
        for (int round = 0; round < 2; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(asked, QStringList{"'c'?"});
        for (const auto& w : windows) {
            ASSERT_TRUE(w) << "Close All went on past the window kept";
            EXPECT_TRUE(w->isVisible());
            EXPECT_FALSE(w->container().Saved);
        }
        asked.clear();
        windows[0]->item(QStringLiteral("CloseAllItem"))->trigger();
        for (int round = 0; round < 2; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(asked, (QStringList{"'c'?", "'b'?", "'a'?"}));
        EXPECT_TRUE(TPlot2DDlg::openWindows().empty()) << "Close All left a window";
        EXPECT_TRUE(f.mdiArea()->subWindowList().isEmpty());
    }
}

TEST_F(ProgramTest, UnreadableFileOnTheCommandLineIsReportedAndOpensNothing)
{
    const QString bad = dir.path() + "/notes.fl";
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a measurement");
    file.close();
    ui.answerMessage(vexa::MrOk);
    TQAZAppForm& f = start({vexa::pathFromQString(bad)});
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.messages()[0].text, "File " + bad + " is not a valid measurement file");
    EXPECT_TRUE(f.mdiArea()->subWindowList().isEmpty());
    // The plot windows' Window menus, held while the files open, are
    // rebuilt again.
    EXPECT_TRUE(TPlot2DDlg::windowMenuRebuild());
    EXPECT_FALSE(f.TerminationRequested());
}

TEST_F(ProgramTest, FileBrowserDescribesAFileWithoutOpeningIt)
{
    TQAZAppForm& f = start();
    const vexa::FileSummary s = program->Services().files.DescribeMeasurementFile(writeDecay("run.fl"));
    EXPECT_EQ(s.typeCode, 1500);
    EXPECT_EQ(s.scanCount, 1);
    EXPECT_EQ(s.typeName, "Time Scans");
    EXPECT_EQ(s.className, "TMeasContainer");
    EXPECT_EQ(s.description, "run");
    EXPECT_EQ(s.scanClassNames, std::vector<std::string>{"programtest::TProgramTestScan"});
    EXPECT_TRUE(f.mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(program->Services().files.DescribeMeasurementFile(dir.path().toStdString() + "/none.fl").typeCode, -2);

    // A native file whose container code no class knows: the browser shows
    // it as damaged, without an error box.
    const std::string odd = writeDecay("odd.fl");
    QFile file(QString::fromStdString(odd));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    const int32_t unknownCode = 4242;
    file.seek(bytes.indexOf('\n') + 1);
    file.write(reinterpret_cast<const char*>(&unknownCode), sizeof unknownCode);
    file.close();
    EXPECT_EQ(program->Services().files.DescribeMeasurementFile(odd).typeCode, unknownCode);
    TFormFileInformation browser(f.Files(), &f, dir.path());
    ASSERT_TRUE(browser.SelectFile("odd.fl"));
    EXPECT_EQ(browser.findChild<QLabel*>("LabelDescription")->text(),
              "There where problems loading this file. It could be corrupt or it isn't a measurement file.");
    EXPECT_EQ(browser.findChild<QLabel*>("LabelFilename")->text(), "odd.fl");
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(ProgramTest, FileDialogsStartInTheStoredFolderOfTheirKindOfFile)
{
    // The folders of the last run, as the registry keeps them.
    const QString data = dir.path() + "/data", imports = dir.path() + "/imports", saved = dir.path() + "/saved";
    for (const QString& folder : {data, imports, saved})
        ASSERT_TRUE(QDir().mkpath(folder));
    Registry& reg = Registry::instance();
    const std::string paths = std::string(vexa::kConfigKey) + "\\Paths";
    reg.writeString(Hive::CurrentUser, paths, "DataDir", data.toStdString());
    reg.writeString(Hive::CurrentUser, paths, "ImportDir", imports.toStdString());
    TQAZAppForm& f = start();
    TPlot2DDlg* w = openThroughMenu(f, writeDecay("data/decay.fl"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(f.OpenDir().toStdString(), data.toStdString());

    struct Case {
        const char* dialog;
        std::function<void()> show; // shows the dialog, answered with Cancel
        QString folder;
    };
    const Case cases[] = {
        {"Open", [&] { ui.answerFiles(std::nullopt); f.Item("OpenItem")->trigger(); }, data},
        {"Open of a plot window", [&] { ui.answerFiles(std::nullopt); w->item("OpenItem")->trigger(); }, data},
        {"Import ASCII", [&] { ui.answerFiles(std::nullopt); f.Item("ImportASCIIItem")->trigger(); }, imports},
        {"Save As", [&] { ui.answerFile(std::nullopt); w->SaveAsDialog(); }, data},
        {"Correction file",
         [&] {
             vexa::test::whenModal([&](QDialog* d) {
                 ui.answerFile(std::nullopt);
                 d->findChild<QPushButton*>("ModifyEx")->click();
                 d->reject();
             });
             f.CorrFileitemClick();
         },
         data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        const size_t before = ui.fileDialogs().size();
        c.show();
        ASSERT_EQ(ui.fileDialogs().size(), before + 1);
        EXPECT_EQ(ui.fileDialogs().back().folder.toStdString(), c.folder.toStdString());
    }
    QString browserFolder;
    vexa::test::whenModal([&](QDialog* d) {
        browserFolder = static_cast<TFormFileInformation*>(d)->CurrentFolder();
        d->reject();
    });
    f.FileInformation1Click();
    EXPECT_EQ(browserFolder.toStdString(), data.toStdString());

    // A measurement saved elsewhere moves the data folder: the next Open
    // starts there, and so does the next run.
    ui.answerFile(saved + "/copy.fl");
    ASSERT_TRUE(w->SaveAsDialog());
    ui.answerFiles(std::nullopt);
    f.OpenItemClick();
    EXPECT_EQ(ui.fileDialogs().back().folder.toStdString(), saved.toStdString());
    f.ExitItemClick();
    const auto stored = reg.readValue(Hive::CurrentUser, paths, "DataDir");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->data, saved.toStdString());
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST_F(ProgramTest, CorrectionFilesFormLoadsAtStartAndTakesTheChoiceOnOk)
{
    // Correction curves from 200 to 204 nm in 2 nm steps, written by the
    // model: one spectral container holding one spectral scan.
    auto writeCurve = [&](const char* name) {
        const std::string path = (dir.path() + "/" + name).toStdString();
        TMeasContainer c("", 1000, "Spectral Scans");
        auto scan = std::make_unique<TSpectralScan>("curve", 100, "Spectral Scan");
        scan->SetAxisTitles("Wavelength", "nm", "Counts");
        scan->SetRange(200.0f, 204.0f, 2.0f);
        scan->Data() = vexa::FloatArray{1, 2, 4};
        c.AddScan(std::move(scan));
        c.SaveAs(path);
        return path;
    };
    const std::string ref = writeCurve("ref.COR");
    const std::string ex = writeCurve("ex.COR");
    const std::string other = writeCurve("other.COR");
    const std::string missing = (dir.path() + "/gone.COR").toStdString();
    const char* values[TCorrFiles::Count] = {"RefDetFile", "ExFile", "Em1AFile", "Em1BFile", "Em2AFile", "Em2BFile"};
    const std::string stored[TCorrFiles::Count] = {ref, ex, ref, "", missing, ex};
    Registry& reg = Registry::instance();
    for (int i = 0; i < TCorrFiles::Count; ++i)
        reg.writeString(Hive::CurrentUser, vexa::CorrFilesKey, values[i], stored[i]);

    TQAZAppForm& f = start();
    ASSERT_NE(f.findChild<TSelectCorrFiles*>(), nullptr);
    const std::string loaded[TCorrFiles::Count] = {ref, ex, ref, "", "", ex};
    for (int i = 0; i < TCorrFiles::Count; ++i)
        EXPECT_EQ(CorrFiles().File(i).GetFileName(), loaded[i]) << values[i];
    f.SetOpenDir("/start");

    // Shown by the menu command: every row with its path and range, the
    // emission groups naming their detectors. A file picked for the
    // excitation curve and an emptied emission-1 A row are dropped on
    // Cancel.
    const QString range = "Range 200.00nm to 204.00nm, step 2.00nm";
    auto edit = [](QDialog* d, const char* name) { return d->findChild<QLineEdit*>(name); };
    auto choose = [&](QDialog* d) {
        ui.answerFile(QString::fromStdString(other));
        d->findChild<QPushButton*>("ModifyEx")->click();
        edit(d, "EditNameEm1A")->clear();
    };
    bool shown = false;
    vexa::test::whenModal([&](QDialog* d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Correction Files");
        auto* pages = d->findChild<QTabWidget*>("PageControl1");
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_TRUE(pages->isTabVisible(3));
        EXPECT_EQ(pages->tabText(0), "Ref. Detector");
        EXPECT_EQ(edit(d, "EditReferenceDetector")->text().toStdString(), ref);
        EXPECT_EQ(d->findChild<QLabel*>("RangeRefDet")->text(), range);
        EXPECT_EQ(edit(d, "EditNameEm2A")->text(), "");
        EXPECT_FALSE(edit(d, "EditNameEm2A")->isEnabled());
        EXPECT_EQ(d->findChild<QLabel*>("RangeEm2A")->text(), "");
        EXPECT_EQ(d->findChild<QGroupBox*>("GroupEx")->title(), "Ex Correction File");
        EXPECT_EQ(d->findChild<QGroupBox*>("GroupEm1B")->title(), "'Steady State PMT' Detector Correction File");
        choose(d);
        EXPECT_EQ(edit(d, "EditNameEx")->text().toStdString(), other);
        d->findChild<QPushButton*>("CancelBtn")->click();
    });
    f.CorrFileitemClick();
    ASSERT_TRUE(shown);
    EXPECT_EQ(ui.fileDialogs().at(0).folder, "/start");
    EXPECT_EQ(f.OpenDir(), dir.path());
    EXPECT_EQ(CorrFiles().File(TCorrFiles::Excitation).GetFileName(), ex);
    EXPECT_EQ(CorrFiles().File(TCorrFiles::Em1A).GetFileName(), ref);

    // Shown again (from a spectral plot window's item) it starts from the
    // stored paths; OK takes the choice.
    shown = false;
    vexa::test::whenModal([&](QDialog* d) {
        shown = true;
        EXPECT_EQ(edit(d, "EditNameEx")->text().toStdString(), ex);
        EXPECT_EQ(edit(d, "EditNameEm1A")->text().toStdString(), ref);
        choose(d);
        d->findChild<QPushButton*>("OKBtn")->click();
    });
    program->PlotWindowPort().RunItem(vexa::MainItem::CorrectionFiles);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ui.allAnswersUsed());
    EXPECT_EQ(CorrFiles().File(TCorrFiles::Excitation).GetFileName(), other);
    EXPECT_EQ(CorrFiles().File(TCorrFiles::Em1A).GetFileName(), "");

    // The registry takes the set when the program ends; the file that could
    // not be loaded keeps its value for the next start.
    f.ExitItemClick();
    program->Close();
    const std::string saved[TCorrFiles::Count] = {ref, other, "", "", missing, ex};
    for (int i = 0; i < TCorrFiles::Count; ++i)
        EXPECT_EQ(reg.readValue(Hive::CurrentUser, vexa::CorrFilesKey, values[i])->data, saved[i]) << values[i];
}

TEST_F(ProgramTest, FileOfDecaysAtEvenTemperaturesOpensAsTheirMapByTheWindowOptions)
{
    TQAZAppForm& f = start();
    // Decays at 20.0, 25.1 and 29.9 degrees: steps of 5.1 and 4.8 differ by
    // 0.3, within twice a tolerance of 0.2 but not of 0.1.
    const std::string path = (dir.path() + "/temps.fl").toStdString();
    {
        TMeasContainer c("", 1500, "Time Scans");
        const float temperatures[] = {25.1f, 20.0f, 29.9f};
        for (int i = 0; i < 3; ++i) {
            auto d = std::make_unique<TTimeScan>("Scan" + std::to_string(i + 1), 5000, "Time Scan");
            d->SetTemperature("\xB0" "C", temperatures[i]);
            d->SetTimeAxis(2, 1, 1, 1, 0);
            d->Data() = vexa::FloatArray{1, 2};
            c.AddScan(std::move(d));
        }
        c.SaveAs(path);
    }
    TWindowOptions* options = f.WindowOptions();
    ASSERT_NE(options, nullptr);
    struct Case {
        double tolerance;
        bool applyFilenames;
        bool map;
        const char* firstScan;
    } cases[] = {
        {0.1, true, false, "Scan1"},
        {0.2, true, true, "Scan2(TempTimeMap)"},
        {0.2, false, true, "Scan2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tolerance << (c.applyFilenames ? " appending" : ""));
        options->findChild<TFloSpEdit*>("FTempTolerance")->SetValue(c.tolerance);
        options->findChild<QCheckBox*>("ApplyFilenames")->setChecked(c.applyFilenames);
        TPlot2DDlg* w = openThroughMenu(f, path);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->TraceCount(), 3);
        const auto* map = dynamic_cast<const TTempTimeContainer*>(&w->container());
        ASSERT_EQ(map != nullptr, c.map);
        EXPECT_EQ(w->container().GetScan(0).GetDescription(), c.firstScan);
        if (!map)
            continue;
        float start = 0, stop = 0, step = 0;
        map->GetMapAxis(start, stop, step);
        EXPECT_EQ(start, 20.0f);
        EXPECT_EQ(stop, 29.9f);
        EXPECT_EQ(map->GetMapAxisTitle(), "Temperature");
    }

    // Correcting old spectra on open follows its window option too.
    for (const bool on : {false, true}) {
        options->findChild<QCheckBox*>("CorrectOnOpen")->setChecked(on);
        EXPECT_EQ(vexa::correctOldFilesOnOpen(), on);
    }
}

} // namespace
