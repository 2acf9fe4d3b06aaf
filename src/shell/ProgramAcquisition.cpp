// The measurements wired into the program: the model's run services over
// the device objects and the main window, the manual-measurement window
// behind the main window's "New Measurement..." and time-tagged commands,
// and the main window as the manual window sees it.

#include "shell/ProgramParts.h"
#include "shell/ProgramServices.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/ControllerUse.h"
#include "hardware/Devices.h"
#include "acquisition/ManualWindowHost.h"
#include "core/ScanRun.h"
#include "shell/ShellServices.h"
#include "hardware/StatusDisplay.h"
#include "acquisition/TFormCardOnlyControl.h"
#include "plots/TPlot2DDlg.h"
#include "shell/TQAZAppForm.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace vexa {

namespace {

TArmDevice* arm(int index)
{
    if (!devicesCreated() || index < 0 || index > 2)
        return nullptr;
    return devices().Arms[static_cast<size_t>(index)].get();
}

// The instrument of the runs: the device objects (nothing to move and
// nothing present before they exist).
class DeviceRunInstrument : public RunInstrument {
public:
    int MoveSampleHolder(float position) override
    {
        TRangeDevice* holder = devicesCreated() ? devices().SampleHolder.get() : nullptr;
        return holder ? holder->MoveTo(position) : 0;
    }
    int MoveMonochromator(int index, float wavelengthNm) override
    {
        TArmDevice* a = arm(index);
        return a ? a->Mono->MoveTo(wavelengthNm) : 0;
    }
    int SetPolariser(int index, bool in, float angleDeg) override
    {
        TArmDevice* a = arm(index);
        return a ? a->Polariser->SetPolariser(in, angleDeg) : 0;
    }
    int SetSlit(int index, float bandpassNm) override
    {
        TArmDevice* a = arm(index);
        if (!a)
            return 0;
        a->Slit->SetBandpass(bandpassNm);
        return a->Slit->LastError;
    }
    int SelectDetector(int index, int detector) override
    {
        TArmDevice* a = arm(index);
        if (!a || detector < 0 || detector > 2 || !a->Detectors[static_cast<size_t>(detector)])
            return 0;
        return a->Detectors[static_cast<size_t>(detector)]->SelectPort(*a->Mirrors);
    }
    void ShowCountPanel(int index) override
    {
        if (TArmDevice* a = arm(index))
            a->ShowCountPanel();
    }
    void HideCountPanel(int index) override
    {
        if (TArmDevice* a = arm(index))
            a->HideCountPanel();
    }
    bool TemperatureSourcePresent() const override
    {
        return cryostatPresent() || temperatureSensorPresent();
    }
    int ReadSampleTemperature(float& value, std::string& unit) override
    {
        value = 0;
        unit.clear();
        if (cryostatPresent()) {
            devices().Cryostat->ReadTemperature(value);
            unit = " K ";
            return 0;
        }
        if (!temperatureSensorPresent())
            return 0;
        const char* const tag = "ReadTemperature";
        const int free = controller().VorbWaitUntilFree(applicationHandle(), tag);
        if (free != 0)
            return free;
        controller().VorbSetBusy(tag);
        devices().TempSensor->ReadTemperature(value);
        controller().VorbClearBusy(tag);
        unit = " \xB0"
               "C ";
        return 0;
    }
    int WaitControllerFree(const std::string& tag) override
    {
        return vexa::WaitControllerFree(applicationHandle(), tag.c_str());
    }
    NanosecondLampReading NanosecondLamp() const override
    {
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
    MicrosecondLampReading MicrosecondLamp() const override
    {
        MicrosecondLampReading r;
        if (devicesCreated() && devices().usLamp) {
            r.frequency = devices().usLamp->GetFrequency();
            r.fineFrequency = devices().usLamp->FineFrequency;
        }
        return r;
    }
};

// The main window's measurement state and status panels.
class MainWindowRuns : public RunWindow {
public:
    void BeginMeasurement() override
    {
        if (TQAZAppForm* main = programMainWindow())
            main->BeginMeasurement();
        else
            statusDisplay().beginMeasurement();
    }
    void EndMeasurement() override
    {
        if (TQAZAppForm* main = programMainWindow())
            main->EndMeasurement();
    }
    bool AbortRequested() const override { return statusDisplay().abortRequested(); }
    void SetCaption(const std::string& control, const std::string& text) override
    {
        statusDisplay().setText(control, text);
    }
    void SetVisible(const std::string& control, bool visible) override
    {
        statusDisplay().setPanelVisible(control, visible);
    }
};

TPlot2DDlg* activePlotWindow()
{
    TQAZAppForm* main = programMainWindow();
    QMdiSubWindow* sub = main ? main->mdiArea()->activeSubWindow() : nullptr;
    return sub ? qobject_cast<TPlot2DDlg*>(sub->widget()) : nullptr;
}

// The manual window as the main window drives it, and the main window as
// the manual window sees it; the adapter owns the window.
class ManualWindowAdapter : public ManualWindow, public ManualWindowHost {
public:
    explicit ManualWindowAdapter(QWidget* owner) : window_(new TFormCardOnlyControl(*this, owner))
    {
        window_->setWindowFlag(Qt::Window);
    }
    ~ManualWindowAdapter() override { delete window_.data(); }
    ManualWindowAdapter(const ManualWindowAdapter&) = delete;
    ManualWindowAdapter& operator=(const ManualWindowAdapter&) = delete;

    QWidget* Widget() override { return window_; }
    void SetMode(int mode) override { window_->SetAcquisitionMode(mode); }
    bool CardError() const override { return window_->CardError(); }

    TPlot2DDlg* ActivePlotWindow() const override { return activePlotWindow(); }
    int ClientTop() const override
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->GetClientTop() : 0;
    }
    int ClientWidth() const override
    {
        TQAZAppForm* main = programMainWindow();
        return main ? main->mdiArea()->viewport()->width() : 0;
    }
    void UpdateScaleButtons() override
    {
        if (TQAZAppForm* main = programMainWindow())
            main->UpdateScaleButtons();
    }
    void ShowWindow(QWidget* window) override { plotWindowPort().ShowWindow(window); }
    void Closed() override
    {
        if (TQAZAppForm* main = programMainWindow())
            main->ManualWindowClosed();
    }

private:
    QPointer<TFormCardOnlyControl> window_;
};

DeviceRunInstrument& runInstrumentImpl()
{
    static DeviceRunInstrument instrument;
    return instrument;
}

MainWindowRuns& runWindowImpl()
{
    static MainWindowRuns window;
    return window;
}

} // namespace

void installAcquisitionHooks(bool on)
{
    installRunInstrument(on ? &runInstrumentImpl() : nullptr);
    installRunWindow(on ? &runWindowImpl() : nullptr);
    if (!on) {
        shellServices().createManualWindow = nullptr;
        return;
    }
    shellServices().createManualWindow = [](QWidget* owner) -> std::unique_ptr<ManualWindow> {
        return std::make_unique<ManualWindowAdapter>(owner);
    };
}

} // namespace vexa
