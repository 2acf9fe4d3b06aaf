// The measurements wired into the program: the model's run services over
// the device objects and the main window, the manual-measurement window
// behind the main window's "New Measurement..." and time-tagged commands,
// and the main window as the manual window sees it.

#include "shell/ProgramParts.h"

#include "acquisition/ManualWindowHost.h"
#include "acquisition/RunAutosave.h"
#include "acquisition/TKineticSetUpDialog.h"
#include "acquisition/TLTAnisoSetupScanDlg.h"
#include "acquisition/TLTMultiSetupScanDlg.h"
#include "acquisition/TLTTRESSetupDlg.h"
#include "acquisition/TLTTempSetupDlg.h"
#include "acquisition/TFormCardOnlyControl.h"
#include "acquisition/TSetupCorrScanDlg.h"
#include "acquisition/TSetupEmAnisoScanDlg.h"
#include "acquisition/TSetupEmScanDlg.h"
#include "acquisition/TSetupEmMapDlg.h"
#include "acquisition/TSetupExAnisoScanDlg.h"
#include "acquisition/TSetupExScanDlg.h"
#include "acquisition/TSetupSynMapDlg.h"
#include "acquisition/TSetupSynScanDlg.h"
#include "acquisition/TSetupTempMapDlg.h"
#include "acquisition/TSetupTempScanDlg.h"
#include "acquisition/TTTMeas.h"
#include "core/FilePath.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/ControllerUse.h"
#include "hardware/Devices.h"
#include "hardware/SignalRate.h"
#include "platform/UiService.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TQAZAppForm.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace vexa {

namespace {

// Valid indices are 0 to 2. Null comes back for others and while the devices have not been
// created, so callers must test the result.
TArmDevice* arm(int index)
{
    if (!devicesCreated() || index < 0 || index > 2)
        return nullptr;
    return devices().Arms[static_cast<size_t>(index)].get();
}

// The manual window as the main window drives it, and the main window as
// the manual window sees it; the adapter owns the window.
class ManualWindowAdapter : public ManualWindow, public ManualWindowHost {
public:
    // The window receives this adapter as its host while it is still being constructed. main_ and
    // plotWindows_ are declared before window_, so both are already set by then; keep that order.
    ManualWindowAdapter(QWidget* owner, const MainWindowPointer& main, MainWindowPort& plotWindows)
        : main_(main), plotWindows_(plotWindows), window_(new TFormCardOnlyControl(*this, owner))
    {
        // Makes it a separate top-level window although it has the owner as its parent.
        window_->setWindowFlag(Qt::Window);
    }
    // The owner is the window's Qt parent and may delete it first. The QPointer is then null and
    // the delete does nothing.
    ~ManualWindowAdapter() override { delete window_.data(); }
    ManualWindowAdapter(const ManualWindowAdapter&) = delete;
    ManualWindowAdapter& operator=(const ManualWindowAdapter&) = delete;

    QWidget* Widget() override { return window_; }
    void SetMode(int mode) override { window_->SetAcquisitionMode(mode); }
    bool CardError() const override { return window_->CardError(); }
    bool CardFailureShown() const override { return window_->CardFailureShown(); }
    // Can be asked after the window has gone, and then says no. SetMode and the two card queries
    // above use the window without a test and need it alive.
    bool Measuring() const override { return window_ && window_->Running(); }

    TPlot2DDlg* ActivePlotWindow() const override
    {
        // Null without a main window, without an active subwindow, or when the active one holds
        // something other than a plot.
        QMdiSubWindow* sub = main_ ? main_->mdiArea()->activeSubWindow() : nullptr;
        return sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
    }
    int ClientTop() const override { return main_ ? main_->GetClientTop() : 0; }
    int ClientWidth() const override { return main_ ? main_->mdiArea()->viewport()->width() : 0; }
    void UpdateScaleButtons() override
    {
        if (main_)
            main_->UpdateScaleButtons();
    }
    void ShowWindow(QWidget* window) override { plotWindows_.ShowWindow(window); }
    void Closed() override
    {
        if (main_)
            main_->ManualWindowClosed();
    }
    bool OtherMeasurementOpen() const override { return main_ && main_->SetupCommandOpen(); }

private:
    // A reference, not a copy: the pointer must outlive the adapter, and once it turns null the
    // calls above see that and fall back.
    const MainWindowPointer& main_;
    MainWindowPort& plotWindows_;
    QPointer<TFormCardOnlyControl> window_;
};

// A lifetime set-up dialog as the new-measurement pattern drives it; the
// adapter owns the dialog.
class LifetimeSetupAdapter : public SetupDialog {
public:
    explicit LifetimeSetupAdapter(std::unique_ptr<TLTSetupScanDlg> dialog) : dialog_(std::move(dialog)) {}
    int ShowModal() override { return dialog_->ShowModal(); }
    int Run() override { return dialog_->RunMeasurement(); }
    // Only the lifetime dialogs pass on an error flag; SteadySetup leaves this to SetupDialog's
    // own answer.
    bool ErrorFlag() const override { return dialog_->ErrorFlag(); }

private:
    std::unique_ptr<TLTSetupScanDlg> dialog_;
};

// A steady-state set-up as the new-measurement pattern drives it.
template <class Dialog>
class SteadySetup : public SetupDialog {
public:
    explicit SteadySetup(QWidget* owner) : dialog_(std::make_unique<Dialog>(owner)) {}
    // For a dialog whose constructor needs more than an owner, such as the temperature map.
    explicit SteadySetup(std::unique_ptr<Dialog> dialog) : dialog_(std::move(dialog)) {}
    int ShowModal() override { return dialog_->ShowModal(); }
    int Run() override { return dialog_->RunScans(); }
    // Gives access to the concrete dialog for settings SetupDialog does not know, as
    // correctionSetup needs for the arm.
    Dialog& dialog() { return *dialog_; }

private:
    std::unique_ptr<Dialog> dialog_;
};

// A correction set-up for its arm.
template <class Dialog>
std::unique_ptr<SetupDialog> correctionSetup(QWidget* owner, int arm, const char* caption)
{
    auto setup = std::make_unique<SteadySetup<Dialog>>(owner);
    // Must happen here, while the concrete type is known; the caller gets just a SetupDialog.
    setup->dialog().SetArm(arm, QString::fromLatin1(caption));
    return setup;
}

// The temperature map: its base-scan choices are the spectral scans the
// main window offers; it sets and awaits the instrument's cryostat.
std::unique_ptr<SetupDialog> tempMapSetup(QWidget* owner)
{
    // All false at first, so an owner that is not the main window offers no base scan.
    std::array<bool, 3> offered{};
    if (auto* main = qobject_cast<TQAZAppForm*>(owner)) {
        // The position in this list is the position in offered: emission, excitation, synchronous.
        // Both orders have to change together.
        const char* const items[] = {"EmScanItem", "ExScanItem", "SynScanItem"};
        // An item that is missing or hidden in the main window is not offered here either.
        for (size_t i = 0; i < 3; ++i)
            offered[i] = main->Item(items[i]) && main->Item(items[i])->isVisible();
    }
    // Borrowed from the devices, which keep ownership; null when they have not been created.
    TCryostat* cryostat = devicesCreated() ? devices().Cryostat.get() : nullptr;
    return std::make_unique<SteadySetup<TSetupTempMapDlg>>(
        std::make_unique<TSetupTempMapDlg>(offered, cryostat, owner));
}

} // namespace

// Returns the paths of the recovered measurements. Event files of time-tagged runs are not among
// them; they are only reported in a message.
std::vector<std::string> ProgramShellServices::KeepUnfinishedRuns(const std::string& folder)
{
    // What an earlier version left in its table first, then every copy
    // whose record is left.
    std::vector<std::string> kept = TLTSetupScanDlg::KeepEarlierVersionsAutosaves(folder);
    for (const RecoveredRun& run : KeepLeftAutosaves(folder))
        kept.push_back(run.path);
    // A time-tagged run's events are text files, not a measurement to open:
    // told where they are.
    const std::vector<std::string> events = TTTMeas::KeepLeftRuns(folder);
    if (!events.empty()) {
        QString where;
        // Each run takes two lines in the message: the events file and the histogram file whose
        // name is derived from it.
        for (const std::string& path : events)
            where += "\n" + pathToQString(path) + "\n" + TTTMeas::HistogramFileName(pathToQString(path));
        messageBox(QStringLiteral("The program ended while a time-tagged measurement counted. Its events as "
                                  "far as they were read are kept in:")
                       + where,
                   QStringLiteral("Recovered Measurement"), MsgIcon::Warning);
    }
    return kept;
}

void ProgramShellServices::RunMeasurement(const std::function<void()>& command)
{
    RunMeasurementCommand(command);
}

// Builds the dialog without showing it. The lifetime and kinetic kinds are wrapped so that Run
// calls RunMeasurement, the others so that it calls RunScans. The caller owns the result.
std::unique_ptr<SetupDialog> ProgramShellServices::CreateSetupDialog(SetupKind kind, QWidget* owner)
{
    switch (kind) {
    case SetupKind::EmScan:
        return std::make_unique<SteadySetup<TSetupEmScanDlg>>(owner);
    case SetupKind::ExScan:
        return std::make_unique<SteadySetup<TSetupExScanDlg>>(owner);
    case SetupKind::SynScan:
        return std::make_unique<SteadySetup<TSetupSynScanDlg>>(owner);
    case SetupKind::EmMap:
        return std::make_unique<SteadySetup<TSetupEmMapDlg>>(owner);
    case SetupKind::SynMap:
        return std::make_unique<SteadySetup<TSetupSynMapDlg>>(owner);
    case SetupKind::TempMap:
        return tempMapSetup(owner);
    case SetupKind::ExCorrScan:
        return correctionSetup<TSetupCorrExScanDlg>(owner, 0, "Excitation (Ref.)");
    case SetupKind::Em1CorrScan:
        // Both emission arms share one dialog class and differ in arm number and caption alone.
        return correctionSetup<TSetupCorrEmScanDlg>(owner, 1, "Emission1");
    case SetupKind::Em2CorrScan:
        return correctionSetup<TSetupCorrEmScanDlg>(owner, 2, "Emission2");
    case SetupKind::EmAnisoScan:
        return std::make_unique<SteadySetup<TSetupEmAnisoScanDlg>>(owner);
    case SetupKind::ExAnisoScan:
        return std::make_unique<SteadySetup<TSetupExAnisoScanDlg>>(owner);
    case SetupKind::LTMultiple:
        return std::make_unique<LifetimeSetupAdapter>(std::make_unique<TLTMultiSetupScanDlg>(owner));
    case SetupKind::LTAniso:
        return std::make_unique<LifetimeSetupAdapter>(std::make_unique<TLTAnisoSetupScanDlg>(owner));
    case SetupKind::LTExScan:
        return std::make_unique<LifetimeSetupAdapter>(std::make_unique<TLTTRESExScanSetupDlg>(owner));
    case SetupKind::LTEmScan:
        return std::make_unique<LifetimeSetupAdapter>(std::make_unique<TLTTRESEmScanSetupDlg>(owner));
    case SetupKind::LTTemp:
        return std::make_unique<LifetimeSetupAdapter>(std::make_unique<TLTTempSetupDlg>(owner));
    case SetupKind::Kinetic:
        return std::make_unique<LifetimeSetupAdapter>(std::make_unique<TKineticSetUpDialog>(owner));
    case SetupKind::TempScanWaterBath:
        return std::make_unique<SteadySetup<TSetupTempScanDlg>>(owner);
    case SetupKind::TempScanCryostat:
        return std::make_unique<SteadySetup<TSetupTempCryostatScanDlg>>(owner);
    default:
        // A kind not listed above has no dialog, so the caller must be ready for null.
        return nullptr;
    }
}

// Both references are kept by the adapter, so main and plotWindows must outlive the returned
// window.
std::unique_ptr<ManualWindow> createManualWindow(QWidget* owner, const MainWindowPointer& main,
                                                 MainWindowPort& plotWindows)
{
    return std::make_unique<ManualWindowAdapter>(owner, main, plotWindows);
}

// ---- the runs' instrument

int DeviceRunInstrument::MoveSampleHolder(float position)
{
    TRangeDevice* holder = devicesCreated() ? devices().SampleHolder.get() : nullptr;
    // Without a holder nothing moves and 0 is returned; the missing part is not reported. The
    // monochromator, polariser and slit calls below do the same for a missing arm.
    return holder ? holder->MoveTo(position) : 0;
}

int DeviceRunInstrument::MoveMonochromator(int index, float wavelengthNm)
{
    TArmDevice* a = arm(index);
    return a ? a->Mono->MoveTo(wavelengthNm) : 0;
}

int DeviceRunInstrument::SetPolariser(int index, bool in, float angleDeg)
{
    TArmDevice* a = arm(index);
    return a ? a->Polariser->SetPolariser(in, angleDeg) : 0;
}

int DeviceRunInstrument::SetSlit(int index, float bandpassNm)
{
    TArmDevice* a = arm(index);
    if (!a)
        return 0;
    // The result is taken from LastError, so it must be read directly after this call, before the
    // slit is used again.
    a->Slit->SetBandpass(bandpassNm);
    return a->Slit->LastError;
}

int DeviceRunInstrument::SelectDetector(int index, int detector)
{
    TArmDevice* a = arm(index);
    // An arm has three detector places, 0 to 2, and any of them may be empty. This tests that the
    // detector object exists, not its Present flag as fittedDetector does.
    if (!a || detector < 0 || detector > 2 || !a->Detectors[static_cast<size_t>(detector)])
        return 0;
    // The port is switched with the mirrors of the detector's own arm, so an arm with detectors
    // must have Mirrors.
    return a->Detectors[static_cast<size_t>(detector)]->SelectPort(*a->Mirrors);
}

void DeviceRunInstrument::ShowCountPanel(int index)
{
    if (TArmDevice* a = arm(index))
        a->ShowCountPanel();
}

void DeviceRunInstrument::HideCountPanel(int index)
{
    if (TArmDevice* a = arm(index))
        a->HideCountPanel();
}

void DeviceRunInstrument::ShowCount(int index, int decimals, double value)
{
    // For a missing arm the count is dropped silently, as are the two panel calls above.
    if (TArmDevice* a = arm(index))
        a->ShowCount(decimals, value);
}

namespace {
// Null unless the arm exists, the place is 0 to 2, a detector object stands there and it is marked
// Present. DetectorChannel and ReadDetector both rely on this one test.
const TMuxDetector* fittedDetector(int index, int detector)
{
    TArmDevice* a = arm(index);
    if (!a || detector < 0 || detector > 2)
        return nullptr;
    const TMuxDetector* d = a->Detectors[static_cast<size_t>(detector)].get();
    return d && d->Present ? d : nullptr;
}
} // namespace

int DeviceRunInstrument::DetectorChannel(int index, int detector) const
{
    const TMuxDetector* d = fittedDetector(index, detector);
    // The value -1 stands for no detector, so that it cannot be mistaken for channel 0.
    return d ? d->MuxChan : -1;
}

int DeviceRunInstrument::ReadDetector(int index, int detector, float dwellS, float& value)
{
    const TMuxDetector* d = fittedDetector(index, detector);
    if (!d) {
        // Reports the missing detector twice, by the marker in value and by the nonzero return, so
        // a caller that looks at just one of them still notices.
        value = static_cast<float>(RateNoSource);
        return 1;
    }
    return d->ReadCountRate(value, dwellS);
}

bool DeviceRunInstrument::TemperatureSourcePresent() const
{
    return cryostatPresent() || temperatureSensorPresent();
}

// The cryostat takes precedence over the sensor when both are present. With neither, the result is
// 0 with an empty unit, so the unit and not the return value tells whether a temperature was read.
int DeviceRunInstrument::ReadSampleTemperature(float& value, std::string& unit)
{
    value = 0;
    unit.clear();
    if (cryostatPresent()) {
        // Read without the wait and busy mark that the sensor below needs.
        devices().Cryostat->ReadTemperature(value);
        unit = " K ";
        return 0;
    }
    if (!temperatureSensorPresent())
        return 0;
    const char* const tag = "ReadTemperature";
    // A nonzero result ends the call before the controller has been marked busy, so there is
    // nothing to clear on that path.
    const int free = controller().VorbWaitUntilFree(applicationHandle(), tag);
    if (free != 0)
        return free;
    // Set and cleared under the same tag, closely around the read, so that the controller is free
    // again for the next user.
    controller().VorbSetBusy(tag);
    devices().TempSensor->ReadTemperature(value);
    controller().VorbClearBusy(tag);
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the C would be read as part of the number.
    unit = " \xB0"
           "C ";
    return 0;
}

int DeviceRunInstrument::WaitControllerFree(const std::string& tag)
{
    // The vexa:: prefix is needed, as the member function of the same name would otherwise hide
    // the free one.
    return vexa::WaitControllerFree(applicationHandle(), tag.c_str());
}

NanosecondLampReading DeviceRunInstrument::NanosecondLamp() const
{
    // Without the lamp the caller gets the reading with its default values, not an error;
    // MicrosecondLamp does the same.
    NanosecondLampReading r;
    if (devicesCreated() && devices().nsLamp) {
        const TnFLamp& lamp = *devices().nsLamp;
        r.ehtKv = lamp.EHT;
        r.frequencyKhz = lamp.Frequency;
        r.frequencyReadBackKhz = lamp.Pressure; // the third value of the lamp's status read
        r.gap = lamp.Gap;
        r.gas = lamp.Gas;
    }
    return r;
}

MicrosecondLampReading DeviceRunInstrument::MicrosecondLamp() const
{
    MicrosecondLampReading r;
    if (devicesCreated() && devices().usLamp) {
        r.frequency = devices().usLamp->GetFrequency();
        // The flag the decay property dialog asks for when it checks and writes back a frequency.
        r.fineFrequency = devices().usLamp->FineFrequency;
    }
    return r;
}

// ---- the runs' window

void MainWindowRuns::BeginMeasurement()
{
    // One or the other, not both: the status display of the main window passes beginMeasurement on
    // to that window itself, so calling both could start it twice.
    if (main_)
        main_->BeginMeasurement();
    else
        statusDisplay().beginMeasurement();
}

void MainWindowRuns::EndMeasurement()
{
    // Without a main window there is nothing to end, and the status display is not told.
    if (main_)
        main_->EndMeasurement();
}

bool MainWindowRuns::AbortRequested() const
{
    // Asked through the status display, so a run can be aborted with or without a main window.
    return statusDisplay().abortRequested();
}

void MainWindowRuns::SetCaption(const std::string& control, const std::string& text)
{
    statusDisplay().setText(control, text);
}

void MainWindowRuns::SetVisible(const std::string& control, bool visible)
{
    // The name is handed on unchanged, so it must be one that the status display knows as a panel.
    statusDisplay().setPanelVisible(control, visible);
}

} // namespace vexa
