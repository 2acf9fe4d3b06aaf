// The main window's life: its first show (configuration check, controller,
// devices, folders, command-line files, card probe) and its shut-down.

#include "shell/TQAZAppForm.h"
#include "shell/TQAZAppFormHelpers.h"

#include "platform/DynamicLibrary.h"
#include "platform/InstrumentWait.h"
#include "platform/Registry.h"
#include "shell/TFormSplash.h"
#include "shell/THistoryList.h"
#include "shell/TWindowOptions.h"
#include "platform/RunScope.h"
#include "platform/UiService.h"

#include <QAction>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>

namespace {

const char* const kNoConfigText =
    "No configuration data has been found in system registry.\n"
    "To update it, please insert the last installation disk\n"
    "and double click on file 'Vexa.reg'";
const char* const kRecoveredText =
    "Vexa ended while a measurement was not yet saved.\n"
    "What it had measured is kept in:";
const char* const kNotOwnerText =
    "Another QAZ program has control of the VORB hardware,\n"
    "all hardware control options will be disabled.";

} // namespace

using vexa::latin1;

// --- start-up ---------------------------------------------------------------

void TQAZAppForm::requestTermination()
{
    terminate_ = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TQAZAppForm::FormShow(const std::vector<std::string>& commandLineFiles)
{
    vexa::InstrumentServices& instrument = services_.instrument;
    programFolder_ = vexa::pathToQString(services_.instrument.RootFolderStartup());
    if (windowOptions_)
        windowOptions_->SetProgramFolder(programFolder_);

    if (!configurationFound_) {
        vexa::messageBox(kNoConfigText, "Installation Error", vexa::MsgIcon::Error);
        requestTermination();
        return;
    }

    int r = -1;
    if (!hardwareOwner_)
        vexa::messageBox(kNotOwnerText, "Pryn hardware control", vexa::MsgIcon::Warning);
    else
        r = instrument.InitialiseController(this);
    cardIndex_ = 3;
    if (r == 3) {
        // The controller asked to end the program: no files are opened and
        // the card library is not loaded.
        requestTermination();
        return;
    }
    if (r < 0) {
        statusPanel1_->hide();
        statusPanel2_->hide();
    }
    const int mode = r != 0 ? -1 : instrument.InitialiseAll(this, 0, 1);
    instrument.InitialiseDevices(mode);
    // The lamp set-up dialogs stay hidden by the plain rule; an instrument
    // with every device shows them, so that its flash lamp can be switched on.
    // Set before any window opens, since plot windows copy these items.
    ShowLampMenuItems(ShowAllMeasurements());
    UpdateMenuItems(0);
    // The panels carry the devices' readouts and the running operation's
    // text: they stay up for a started controller, with the count panels
    // and a missing second emission arm put away.
    UpdateStatusBar(r < 0 ? -1 : 0);
    SyncPopupMenus();
    Button("SaveBtn")->setEnabled(false);

    if (windowOptions_)
        historyList_->SetMaxItems(windowOptions_->HistoryCount());
    LoadInitialDirs();
    // A failing step is reported and the steps after it still run: the
    // splash must close and the card must be probed whatever a file holds.
    try {
        OpenCommandLineFiles(commandLineFiles);
    } catch (const std::exception& e) {
        vexa::reportException(e);
    }
    // Another instance that owns the instrument may be running: its runs'
    // files are its own.
    if (hardwareOwner_)
        OfferUnfinishedRuns();

    vexa::CardProbe probe;
    try {
        probe = instrument.ProbeCardLibrary(this);
    } catch (const std::exception& e) {
        probe = {};
        vexa::reportException(e);
    }
    // A card that failed its probe does not turn "New Measurement..." off:
    // the command tries the card again and says when it is still missing,
    // so that the operator can measure once the cause is gone.
    Item("ActionNewTT")->setVisible(probe.bankSize != 0);

    if (splash_) {
        splash_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        splash_->show();
    }
    timerSplash_->start();
}

void TQAZAppForm::OfferUnfinishedRuns()
{
    const std::vector<std::string> kept = services_.files.KeepUnfinishedRuns(vexa::pathFromQString(openDir_));
    if (kept.empty())
        return;
    // Each on its own, before the operator is told: one that cannot be read
    // (damaged where the program ended) is reported and the others still
    // open, and the box says which are open.
    QString where, failed;
    size_t opened = 0;
    for (const std::string& path : kept) {
        where += "\n" + vexa::pathToQString(path);
        const qsizetype windowsBefore = mdiArea()->subWindowList().size();
        try {
            openFiles({path});
        } catch (const std::exception& e) {
            vexa::reportException(e);
        }
        if (mdiArea()->subWindowList().size() == windowsBefore)
            failed += "\n" + vexa::pathToQString(path);
        else
            ++opened;
    }
    QString text = QString::fromLatin1(kRecoveredText) + where;
    if (!failed.isEmpty())
        text += "\n\nIt could not be opened:" + failed;
    if (opened > 0)
        text += QStringLiteral("\n\n") + (failed.isEmpty() ? "It is opened now" : "The rest is opened now")
                + ": save what you want to keep where you keep your data.";
    vexa::messageBox(text, "Recovered Measurement", vexa::MsgIcon::Warning);
}

void TQAZAppForm::TimerSplashTimer()
{
    timerSplash_->stop();
    if (splash_) {
        splash_->close();
        splash_ = nullptr;
    }
}

void TQAZAppForm::LoadInitialDirs()
{
    vexa::Registry& reg = vexa::Registry::instance();
    const std::string key = std::string(vexa::kConfigKey) + "\\Paths";
    reg.createKey(vexa::Hive::CurrentUser, key);
    auto read = [&](const char* name) {
        const auto v = reg.readValue(vexa::Hive::CurrentUser, key, name);
        return v && v->type == vexa::RegType::String ? vexa::pathToQString(v->data) : QDir::currentPath();
    };
    openDir_ = read("DataDir");
    importDir_ = read("ImportDir");
}

void TQAZAppForm::SaveInitialDirs()
{
    vexa::Registry& reg = vexa::Registry::instance();
    const std::string key = std::string(vexa::kConfigKey) + "\\Paths";
    reg.writeString(vexa::Hive::CurrentUser, key, "DataDir", vexa::pathFromQString(openDir_));
    reg.writeString(vexa::Hive::CurrentUser, key, "ImportDir", vexa::pathFromQString(importDir_));
}

void TQAZAppForm::openFiles(const std::vector<std::string>& files)
{
    services_.files.OpenMeasurementFiles(files, windowOptions_ ? windowOptions_->JoinOnOpen() : true);
    if (vexa::ShellPlotWindow* w = ActivePlotWindow())
        w->CreateChildWindowItems();
}

void TQAZAppForm::OpenCommandLineFiles(const std::vector<std::string>& files)
{
    if (files.empty())
        return;
    openFiles(files);
}

void TQAZAppForm::ShowLampMenuItems(bool allowed)
{
    vexa::Registry& reg = vexa::Registry::instance();
    auto present = [&](const char* lamp) {
        const std::string key = std::string(vexa::kHardwareKey) + "\\Lamps\\" + lamp;
        reg.createKey(vexa::Hive::LocalMachine, key);
        const auto v = reg.readValue(vexa::Hive::LocalMachine, key, "Present");
        return v && v->type == vexa::RegType::DWord && v->dword != 0;
    };
    Item("nFlampSetup")->setVisible(allowed && present("ns"));
    Item("uFLampSetUp")->setVisible(allowed && present("us"));
}

// --- shut-down --------------------------------------------------------------

void TQAZAppForm::ExitItemClick()
{
    closing_.applicationClosing = true;
    close();
}

void TQAZAppForm::closeEvent(QCloseEvent* e)
{
    if (closed_) {
        e->accept();
        return;
    }
    vexa::ClosingFlags& flags = closing_;
    // A running measurement keeps its live window open, so the shut-down
    // could not finish: refuse before any window is asked to save. So does
    // any command still running: it holds windows and devices that the
    // shut-down would free under it.
    if (measuring_ || vexa::RunScope::active()) {
        flags.applicationClosing = false;
        vexa::messageBox(QStringLiteral("Cannot exit as a measurement is in progress"),
                         QStringLiteral("Exit"), vexa::MsgIcon::Warning, vexa::MsgButtons::Ok);
        e->ignore();
        return;
    }
    flags.applicationClosing = true;
    // Every plot window is asked in turn while all of them are still open
    // (so "No &All" is offered); one that refuses (Cancel) stops the whole
    // shut-down.
    const QList<QMdiSubWindow*> children = mdi_->subWindowList();
    for (QMdiSubWindow* w : children) {
        vexa::ShellPlotWindow* plot = PlotWindowOf(w->widget());
        if (plot ? !plot->CloseQuery() : !w->close()) {
            flags.applicationClosing = false;
            flags.closeAll = false;
            e->ignore();
            return;
        }
    }
    for (QMdiSubWindow* w : children)
        if (PlotWindowOf(w->widget()))
            delete w; // agreed above: no second question
    FormClose();
    e->accept();
}

void TQAZAppForm::FormClose()
{
    closed_ = true;
    // The shut-down is one operation: a controller that does not answer is
    // told once and not waited on again for each device.
    vexa::InstrumentFaultScope shutDown;
    vexa::InstrumentServices& instrument = services_.instrument;
    StoreHistory();
    recentNames_.clear();
    if (Item(vexa::MainItem::NsLampSetup)->isVisible())
        instrument.NsLampFrequencyOff();
    if (Item(vexa::MainItem::UsLampSetup)->isVisible())
        instrument.UsLampSwitchOff();
    SaveInitialDirs();
    if (manualWindow_) {
        manualWindow_->Widget()->close();
        manualWindow_.reset();
    }
    instrument.FreeDevices();
}
