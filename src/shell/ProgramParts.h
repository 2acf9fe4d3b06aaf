#pragma once
// The parts that the program object (VexaProgram.h) owns and wires: each
// implements what one folder declares it needs over what the others
// provide. They are made before the main window and outlive it, and reach
// it through the program's pointer to it, which is empty before the main
// window exists and again while it is being destroyed.

#include "analysis/CorrectionDialogs.h"
#include "core/ModelOptions.h"
#include "core/ScanRun.h"
#include "hardware/StatusDisplay.h"
#include "plots/MainWindowPort.h"
#include "shell/ShellServices.h"
#include "shell/TSelectCorrFiles.h"

#include <memory>

class TQAZAppForm;

namespace vexa {

using MainWindowPointer = std::unique_ptr<TQAZAppForm>;

// The main window as its plot windows see it (ProgramPlotWindows.cpp).
class MainWindowPlotPort : public MainWindowPort {
public:
    explicit MainWindowPlotPort(const MainWindowPointer& main) : main_(main) {}

    void RunItem(MainItem item) override;
    std::optional<MainItemState> ItemState(MainItem item) const override;
    bool ShowAllMeasurements() const override;
    void EnableButton(PlotButton button, bool enabled) override;
    void SetButtonDown(PlotButton button, bool down, const QString& hint) override;
    void EnableDataButtons(bool enabled) override;
    void UpdateScaleButtons() override;
    void AbortMeasurement() override;
    void ShowWindow(QWidget* window) override;
    void SetApplicationTitle(const QString& title) override;
    void WindowListChanged() override;
    QRect ClientArea() const override;
    void ShowFileBrowser() override;
    QImage Logo() const override;
    void AddRecentFile(const std::string& path) override;
    QString DataFolder() const override;
    void SetDataFolder(const QString& folder) override;
    int CloseQuery(const std::string& kind, const std::string& name) override;
    bool AskToSave() const override;
    void SetAskToSave(bool on) override;
    void SetCloseAll(bool on) override;

private:
    const MainWindowPointer& main_;
};

// The main window's view of an MDI child's widget: the adapter of a plot
// window (made on first use, owned by the window), nullptr for any other
// widget (ProgramPlotWindows.cpp).
ShellPlotWindow* plotWindowAdapter(QWidget* widget, const MainWindowPointer& main);

// What the main window needs of the instrument, the files and the other
// folders' forms, over the hardware layer, the model and those forms
// (ProgramServices.cpp).
class ProgramShellServices : public InstrumentServices,
                             public MeasurementFileServices,
                             public ShellForms,
                             public CorrFilesInstrumentSource {
public:
    ProgramShellServices(const MainWindowPointer& main, MainWindowPort& plotWindows)
        : main_(main), plotWindows_(plotWindows)
    {
    }

    int InitialiseController(QWidget* mainWindow) override;
    int InitialiseAll(QWidget* mainWindow, int overwrite, int set) override;
    int VorbActive(int on, const std::string& text) override;
    void InitialiseDevices(int result) override;
    void FreeDevices() override;
    std::string RootFolderStartup() override;
    bool HasSecondEmissionArm() const override;
    bool TemperatureSensorPresent() const override;
    bool CryostatPresent() const override;
    void NsLampFrequencyOff() override;
    void UsLampSwitchOff() override;
    CardProbe ProbeCardLibrary(QWidget* mainWindow) override;

    void OpenMeasurementFiles(const std::vector<std::string>& paths, bool join) override;
    FileSummary DescribeMeasurementFile(const std::string& path) override;
    int RunVugImport(QWidget* owner, QString& importFolder) override;
    void ImportAsciiFiles(QWidget* owner, const QStringList& files) override;
    std::vector<std::string> KeepUnfinishedRuns(const std::string& folder) override;

    std::unique_ptr<ManualWindow> CreateManualWindow(QWidget* owner) override;
    // The automated set-up dialogs (ProgramAcquisition.cpp).
    std::unique_ptr<SetupDialog> CreateSetupDialog(SetupKind kind, QWidget* owner) override;
    void RunMeasurement(const std::function<void()>& command) override;
    void CreateCorrectionFilesForm(QWidget* owner) override;
    void ShowCorrectionFiles(QWidget* owner) override;
    CorrFilesInstrument CorrectionFilesInstrument() const override;
    void ShowPlotOptions2D(QWidget* owner) override;
    void ShowPlotOptions3D(QWidget* owner) override;
    void ShowContourOptions(QWidget* owner) override;
    // The hardware windows over the device objects (ProgramHardwareForms.cpp).
    void ShowNsLampSetup(QWidget* owner) override;
    void ShowSignalRate(QWidget* owner) override;
    void ShowUsLampSetup(QWidget* owner) override;
    QPrinter* PlotPrinter() override;
    ShellPlotWindow* PlotWindowOf(QWidget* widget) override;

    MainWindowServices services() { return {*this, *this, *this}; }

private:
    const MainWindowPointer& main_;
    MainWindowPort& plotWindows_;
};

// The manual-measurement window on the main window (ProgramAcquisition.cpp).
std::unique_ptr<ManualWindow> createManualWindow(QWidget* owner, const MainWindowPointer& main,
                                                 MainWindowPort& plotWindows);

// The instrument of the runs: the device objects, nothing to move and
// nothing present before they exist (ProgramAcquisition.cpp).
class DeviceRunInstrument : public RunInstrument {
public:
    int MoveSampleHolder(float position) override;
    int MoveMonochromator(int index, float wavelengthNm) override;
    int SetPolariser(int index, bool in, float angleDeg) override;
    int SetSlit(int index, float bandpassNm) override;
    int SelectDetector(int index, int detector) override;
    void ShowCountPanel(int index) override;
    void HideCountPanel(int index) override;
    void ShowCount(int index, int decimals, double value) override;
    int DetectorChannel(int index, int detector) const override;
    int ReadDetector(int index, int detector, float dwellS, float& value) override;
    bool TemperatureSourcePresent() const override;
    int ReadSampleTemperature(float& value, std::string& unit) override;
    int WaitControllerFree(const std::string& tag) override;
    NanosecondLampReading NanosecondLamp() const override;
    MicrosecondLampReading MicrosecondLamp() const override;
};

// The emission detectors' names that the manual correction lists, from the
// device objects (ProgramServices.cpp).
class DeviceDetectorNames : public EmissionDetectorNames {
public:
    std::array<std::string, 4> Names() const override;
};

// The main window's measurement state and status panels as the runs see
// them (ProgramAcquisition.cpp).
class MainWindowRuns : public RunWindow {
public:
    explicit MainWindowRuns(const MainWindowPointer& main) : main_(main) {}

    void BeginMeasurement() override;
    void EndMeasurement() override;
    bool AbortRequested() const override;
    void SetCaption(const std::string& control, const std::string& text) override;
    void SetVisible(const std::string& control, bool visible) override;

private:
    const MainWindowPointer& main_;
};

// The device layer's status display on the main window: labels and panels
// by object name, the grey "moving" colour, the busy cursor and the abort
// state. Before the main window exists (and for names it has no control
// of) the texts are kept as the plain display keeps them
// (MainWindowStatus.cpp).
class MainWindowStatus : public StatusTexts {
public:
    explicit MainWindowStatus(const MainWindowPointer& main) : main_(main) {}

    void setText(const std::string& name, const std::string& text) override;
    std::string text(const std::string& name) const override;
    void setGrey(const std::string& name, bool grey) override;
    void setPanelVisible(const std::string& name, bool visible) override;
    bool panelVisible(const std::string& name) const override;
    void alignPanelLeft(const std::string& name, const std::string& alignWith) override;
    void setBusyCursor(bool busy) override;
    void beginMeasurement() override;
    bool abortRequested() const override;
    bool abortEnabled() const override;
    void pressAbort() override;

private:
    class QLabel* label(const std::string& name) const;
    QWidget* panel(const std::string& name) const;
    void fitOperationText(const class QLabel& panel);

    const MainWindowPointer& main_;
};

// The main window's window options as the model follows them; their
// defaults while the window-options form does not exist (VexaProgram.cpp).
class WindowOptionsForModel : public ModelOptions {
public:
    explicit WindowOptionsForModel(const MainWindowPointer& main) : main_(main) {}

    MapConversionOptions MapConversion() const override;
    bool CorrectOldFilesOnOpen() const override;

private:
    const MainWindowPointer& main_;
};

} // namespace vexa
