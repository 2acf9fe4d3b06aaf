// The main window's commands: opening and importing files, the manual
// measurement, the set-up dialogs of the automated measurements, the option
// forms, help and about.

#include "shell/TQAZAppForm.h"
#include "shell/TQAZAppFormHelpers.h"

#include "shell/TFormFileInformation.h"
#include "shell/TFormSplash.h"
#include "shell/THistoryList.h"
#include "shell/TWindowOptions.h"
#include "platform/InstrumentWait.h"
#include "platform/UiService.h"
#include "platform/RunScope.h"

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <QToolButton>

using vexa::SetupKind;
using vexa::folderOf;
using vexa::latin1;

namespace {

const char* const kBusyText = "Cannot open dialog as a measurement is in progress";

struct SetupDef {
    SetupKind kind;
    const char* activity;
    const char* refusalCaption;
    bool lifetime;
};

const SetupDef kSetups[] = {
    {SetupKind::EmScan, "EmSetup", "Open Em Scan", false},
    {SetupKind::ExScan, "ExSetup", "Open Ex Scan", false},
    {SetupKind::SynScan, "SynSetup", "Open Syn Scan", false},
    {SetupKind::SynMap, "SynMapSetup", "Open Syn Scan", false},
    {SetupKind::EmMap, "EmMapSetup", "Open Em Scan", false},
    {SetupKind::TempMap, "TempMapSetup", "Open Temperature Map", false},
    {SetupKind::ExCorrScan, "ExCorrScan", "Open Ex Corr Scan", false},
    {SetupKind::Em1CorrScan, "Em1CorrScan", "Open Em1 Corr Scan", false},
    {SetupKind::Em2CorrScan, "Em2CorrScan", "Open Em2 Corr Scan", false},
    {SetupKind::EmAnisoScan, "EmAnisoSetup", "Open Em Aniso Scan", false},
    {SetupKind::ExAnisoScan, "ExAnisoSetup", "Open Ex Aniso Scan", false},
    {SetupKind::LTMultiple, "Multiple Lifetime Scan", "Open Multiple Lifetime Scan", true},
    {SetupKind::LTExScan, "ExSetup", "Open Ex Scan", true},
    {SetupKind::LTEmScan, "EmSetup", "Open Em Scan", true},
    {SetupKind::LTAniso, "Anisotropy Lifetime Scan", "Open Anisotropy Lifetime Scan", true},
    {SetupKind::LTTemp, "Temperature Setup", "Open Temperature Scan", true},
};

} // namespace

// --- commands ---------------------------------------------------------------------

// A set-up command from its start to its end: the new-measurement items stay
// off for all of it, whatever refusal or other command updates the menus
// meanwhile, and come back (UpdateMenuItems) once it has ended, also by an
// exception.
class TQAZAppForm::SetupCommandScope {
public:
    explicit SetupCommandScope(TQAZAppForm& main) : main_(main)
    {
        ++main_.setupCommands_;
        main_.DisableNewMeasurementItems();
    }
    ~SetupCommandScope()
    {
        --main_.setupCommands_;
        main_.UpdateMenuItems(0);
    }
    SetupCommandScope(const SetupCommandScope&) = delete;
    SetupCommandScope& operator=(const SetupCommandScope&) = delete;

private:
    TQAZAppForm& main_;
};

bool TQAZAppForm::refuseSecondMeasurement(const char* caption)
{
    if (setupCommands_ == 0 && !(manualWindow_ && manualWindow_->Measuring()))
        return false;
    vexa::messageBox(kBusyText, caption, vexa::MsgIcon::Error);
    return true;
}

void TQAZAppForm::OpenItemClick()
{
    vexa::FileDialogCall call;
    call.caption = "Open";
    call.folder = openDir_;
    call.filter = "QAZ Measurements (*.fl *.fs);;All Files (*);;QAZ Lifetime Measurements (*.fl);;"
                  "QAZ Spectral Measurements (*.fs)";
    const auto chosen = vexa::ui().openFileNames(call);
    if (!chosen || chosen->isEmpty())
        return;
    QStringList files = *chosen;
    for (const QString& f : files)
        AddRecentFile(f);
    RebuildHistoryMenu(historyList_);
    StoreHistory();
    if (vexa::ShellPlotWindow* w = ActivePlotWindow())
        if (THistoryList* l = w->HistoryList())
            for (const QString& f : files)
                l->AddItem(vexa::pathFromQString(f), std::string());
    if (files.size() > 1)
        files.swapItemsAt(0, files.size() - 1);
    std::vector<std::string> list;
    for (const QString& f : files)
        list.push_back(vexa::pathFromQString(f));
    openFiles(list);
    openDir_ = folderOf(files.first());
    UpdateScaleButtons();
}

void TQAZAppForm::HistoryListClick(const std::string& fileName)
{
    openFiles({fileName});
    openDir_ = folderOf(vexa::pathToQString(fileName));
}

void TQAZAppForm::LTManualTCSPCItemClick(int mode)
{
    if (setupCommands_ > 0) {
        vexa::messageBox(kBusyText, "Manual Measurement", vexa::MsgIcon::Error);
        return;
    }
    if (!manualWindow_) {
        manualWindow_ = services_.forms.CreateManualWindow(this);
        if (!manualWindow_)
            return;
    }
    manualWindow_->SetMode(mode);
    manualWindow_->Widget()->hide();
    DisableNewMeasurementItems();
    if (manualWindow_->CardError()) {
        // One message for one fault: the card library may have said why.
        if (!manualWindow_->CardFailureShown())
            vexa::messageBox("Darvo Card not detected.", "Darvo Error", vexa::MsgIcon::Warning);
        manualWindow_.reset();
        // The window is gone: the commands must not stay disabled.
        UpdateMenuItems(0);
        return;
    }
    manualWindow_->Widget()->show();
}

namespace {

// A closed manual window on its way out (or out with the main window, should
// that go first).
class ClosedManualWindow : public QObject {
public:
    ClosedManualWindow(std::unique_ptr<vexa::ManualWindow> window, QObject* main)
        : QObject(main), window_(std::move(window))
    {
    }

private:
    std::unique_ptr<vexa::ManualWindow> window_;
};

} // namespace

void TQAZAppForm::ManualWindowClosed()
{
    if (!manualWindow_)
        return;
    // The window calls this from its own close, maybe from inside a run it
    // started (Stop, then Close): it is freed once the close and the run
    // have returned.
    vexa::RunScope::freeAfterRun(new ClosedManualWindow(std::move(manualWindow_), this));
    // The new-measurement items come back, unless a set-up command is open;
    // closed from inside its run, once that run has returned.
    UpdateMenuItems(0);
}

void TQAZAppForm::runSetupLoop(SetupKind kind, bool lifetime, const std::string& operation)
{
    std::unique_ptr<vexa::SetupDialog> dlg = services_.forms.CreateSetupDialog(kind, this);
    if (!dlg)
        return;
    int r = 4;
    while (r == 4) {
        if (lifetime && dlg->ErrorFlag()) {
            r = 3;
            break;
        }
        vexa::RunScope::pumping();
        QCoreApplication::processEvents();
        r = dlg->ShowModal();
        if (r == 1) {
            // A run is one operation of the operator's: an instrument that
            // fails in it is told once, in a box that names the run, and
            // what fails after it for that reason says nothing more. The
            // dialog shown again starts afresh.
            vexa::InstrumentFaultScope run(operation);
            r = dlg->Run();
        }
    }
}

void TQAZAppForm::RunSetupCommand(SetupKind kind)
{
    if (kind == SetupKind::Kinetic) {
        KineticScanItemClick();
        return;
    }
    if (kind == SetupKind::TempScanWaterBath || kind == SetupKind::TempScanCryostat) {
        TempScanItemClick();
        return;
    }
    const SetupDef* def = nullptr;
    for (const SetupDef& d : kSetups)
        if (d.kind == kind)
            def = &d;
    if (refuseSecondMeasurement(def->refusalCaption))
        return;
    SetupCommandScope scope(*this);
    const std::string x = def->activity;
    if (services_.instrument.VorbActive(1, "Entering " + x + "...") != 0) {
        vexa::messageBox(kBusyText, def->refusalCaption, vexa::MsgIcon::Error);
        return;
    }
    try {
        // The refusal's caption names the command: "Open <run>".
        const std::string caption = def->refusalCaption;
        runSetupLoop(kind, def->lifetime, caption.substr(caption.find(' ') + 1));
    } catch (...) {
        // Later commands must not find the controller locked.
        services_.instrument.VorbActive(0, "...Exited " + x);
        throw;
    }
    services_.instrument.VorbActive(0, "...Exited " + x);
}

void TQAZAppForm::TempScanItemClick()
{
    vexa::InstrumentServices& instrument = services_.instrument;
    if (refuseSecondMeasurement("Open Temperature Scan"))
        return;
    SetupCommandScope scope(*this);
    SetupKind kind;
    std::string exitText;
    if (instrument.TemperatureSensorPresent()
        && services_.instrument.VorbActive(1, "Entering TempScanSetup...") == 0) {
        kind = SetupKind::TempScanWaterBath;
        exitText = "...Exited TempScanSetup";
    } else if (instrument.CryostatPresent()
               && services_.instrument.VorbActive(1, "Enterting TempCryostatScanSetup...") == 0) {
        kind = SetupKind::TempScanCryostat;
        exitText = "...Exited TempCryostatScanSetup";
    } else {
        vexa::messageBox(kBusyText, "Open Temperature Scan", vexa::MsgIcon::Error);
        return;
    }
    try {
        runSetupLoop(kind, false, "Temperature Scan");
    } catch (...) {
        services_.instrument.VorbActive(0, exitText);
        throw;
    }
    services_.instrument.VorbActive(0, exitText);
}

void TQAZAppForm::KineticScanItemClick()
{
    // The kinetic scan takes no activity lock: only this keeps a second
    // measurement from starting beside it.
    if (refuseSecondMeasurement("Open Kinetic Scan"))
        return;
    SetupCommandScope scope(*this);
    runSetupLoop(SetupKind::Kinetic, true, "Kinetic Scan");
}

void TQAZAppForm::SigRateItemClick()
{
    if (refuseSecondMeasurement("Open Signal Rate"))
        return;
    if (services_.instrument.VorbActive(1, "Entering SignalRate...") != 0) {
        vexa::messageBox(kBusyText, "Open Signal Rate", vexa::MsgIcon::Error);
        return;
    }
    try {
        services_.forms.ShowSignalRate(this);
    } catch (...) {
        services_.instrument.VorbActive(0, "...Exited SignalRate");
        throw;
    }
    services_.instrument.VorbActive(0, "...Exited SignalRate");
}

void TQAZAppForm::ImportVUGItemClick()
{
    int r;
    do {
        r = services_.files.RunVugImport(this, importDir_);
    } while (r == 4);
}

void TQAZAppForm::ImportASCIIItemClick()
{
    vexa::FileDialogCall call;
    call.caption = "Import";
    call.folder = importDir_;
    // Matches ".txt" and ".TXT": the file systems here tell case apart.
    call.filter = "Any files (*);;Data files (*.DAT *.dat);;Text files (*.TXT *.txt)";
    const auto chosen = vexa::ui().openFileNames(call);
    if (!chosen || chosen->isEmpty())
        return;
    services_.files.ImportAsciiFiles(this, *chosen);
    importDir_ = folderOf(chosen->first());
}

void TQAZAppForm::PrintSetupClick()
{
    // The choice must stay with the printer the plot windows print on.
    if (QPrinter* printer = services_.forms.PlotPrinter()) {
        vexa::ui().choosePrinter(*printer);
        return;
    }
    QPrinter printer;
    vexa::ui().choosePrinter(printer);
}

void TQAZAppForm::CorrFileitemClick()
{
    services_.forms.ShowCorrectionFiles(this);
}

void TQAZAppForm::WindowOptionsItemClick()
{
    if (windowOptions_)
        windowOptions_->exec();
    ApplyHistorySize();
}

void TQAZAppForm::HelpTopicsClick()
{
    // No help files ship with the program: say so, rather than name a
    // file that was never there.
    vexa::messageBox(QStringLiteral("No help is installed with Vexa."), QStringLiteral("Help"),
                     vexa::MsgIcon::Information);
}

void TQAZAppForm::AboutClick()
{
    TFormAboutBox about(this);
    about.exec();
}

void TQAZAppForm::FileInformation1Click()
{
    TFormFileInformation browser(services_.files, this, openDir_);
    browser.exec();
    openDir_ = browser.CurrentFolder();
}
