// What the main window needs of the instrument, the measurement files and
// the other folders' forms, over the hardware layer, the model and those
// forms.

#include "shell/ProgramParts.h"

#include "hardware/ControllerLibrary.h"
#include "core/CoreExceptions.h"
#include "hardware/Devices.h"
#include "core/MeasurementClasses.h"
#include "core/MeasurementFiles.h"
#include "plots/Plot2DWindowFactory.h"
#include "plots/PlotPrinter.h"
#include "shell/ShellServices.h"
#include "hardware/StatusDisplay.h"
#include "plots/TFormPlotOptions.h"
#include "hardware/TLifetimeDLL.h"
#include "importexport/TImportASCIIContainerDlg.h"
#include "importexport/TVugOpenAsDlg.h"
#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "plots/TFormContourOptions.h"
#include "plots/TPlot3DOptions.h"
#include "plots/TPlot3DOptionsDlg.h"
#include "shell/TQAZAppForm.h"
#include "shell/TSelectCorrFiles.h"
#include "core/TSpectralScan.h"
#include "shell/TWindowOptions.h"

#include "core/FilePath.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace vexa {

namespace {

// The controller calls take the main window as the application's handle.
VorbHwnd handleOf(QWidget* mainWindow)
{
    setApplicationHandle(mainWindow);
    return mainWindow;
}

// The class name of an object as the file browser shows it.
std::string className(const TMeasurement& m)
{
    const char* mangled = typeid(m).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : mangled;
    std::free(name);
    return out;
}

// Opening files keeps the plot windows' Window menus as they are until the
// last window is shown (the main window rebuilds the active one's once).
class WindowMenuRebuildOff {
public:
    WindowMenuRebuildOff() { TPlot2DDlg::setWindowMenuRebuild(false); }
    ~WindowMenuRebuildOff() { TPlot2DDlg::setWindowMenuRebuild(true); }
    WindowMenuRebuildOff(const WindowMenuRebuildOff&) = delete;
    WindowMenuRebuildOff& operator=(const WindowMenuRebuildOff&) = delete;
};

FileSummary describe(const std::string& path)
{
    FileSummary s;
    s.typeCode = PeekFile(path);
    if (s.typeCode < 0)
        return s;
    // A container code of no known class is shown as a damaged file by the
    // browser (name, size, date and the problem text), not reported.
    const ContainerClassEntry* entry = MeasurementClasses::containerClass(s.typeCode);
    if (!entry)
        return s;
    std::unique_ptr<TMeasContainer> c = entry->create("", s.typeCode, "");
    c->LoadFromFile(path);
    s.plotKind = c->GetPlotKind();
    s.scanCount = c->ScanCount();
    s.typeName = c->GetTypeName();
    s.className = className(*c);
    s.description = c->GetDescription();
    for (int i = 0; i < c->ScanCount(); ++i)
        s.scanClassNames.push_back(className(c->GetScan(i)));
    return s;
}

// What the correction-files form shows of the instrument: the second
// emission arm, the names of detectors 0 and 1 of each emission arm, the
// program folder.
CorrFilesInstrument correctionFilesInstrument(const TQAZAppForm* main)
{
    CorrFilesInstrument instrument;
    instrument.secondEmissionArm = hasSecondEmissionArm();
    const DeviceSet& d = devices();
    for (size_t arm = 1; arm <= 2; ++arm)
        for (size_t det = 0; det < 2; ++det)
            if (const TArmDevice* a = d.Arms[arm].get(); a && a->Detectors[det])
                instrument.detectorNames[(arm - 1) * 2 + det] = a->Detectors[det]->Name;
    if (main)
        instrument.programFolder = vexa::pathFromQString(main->ProgramFolder());
    return instrument;
}

TSelectCorrFiles* correctionFilesForm(QWidget* owner)
{
    return owner ? owner->findChild<TSelectCorrFiles*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

std::array<std::string, 4> DeviceDetectorNames::Names() const
{
    return correctionFilesInstrument(nullptr).detectorNames;
}

int ProgramShellServices::InitialiseController(QWidget* mainWindow)
{
    return int(controller().VorbInitialiseController(handleOf(mainWindow)));
}

int ProgramShellServices::InitialiseAll(QWidget* mainWindow, int overwrite, int set)
{
    return int(controller().VorbInitialiseAll(handleOf(mainWindow), overwrite, set));
}

int ProgramShellServices::VorbActive(int on, const std::string& text)
{
    return int(controller().VorbActive(on, text.c_str()));
}

void ProgramShellServices::InitialiseDevices(int result)
{
    if (main_)
        setApplicationHandle(main_.get());
    // The main window passes -1 or the initialise-all answer, which is a
    // result code: anything but success keeps the devices offline.
    int32_t mode = StartupMode(0, result);
    vexa::InitialiseDevices(mode);
}

void ProgramShellServices::FreeDevices()
{
    vexa::FreeDevices();
}

std::string ProgramShellServices::RootFolderStartup()
{
    return InitRootDir();
}

bool ProgramShellServices::HasSecondEmissionArm() const
{
    return hasSecondEmissionArm();
}

bool ProgramShellServices::TemperatureSensorPresent() const
{
    return temperatureSensorPresent();
}

bool ProgramShellServices::CryostatPresent() const
{
    return cryostatPresent();
}

void ProgramShellServices::NsLampFrequencyOff()
{
    StopNanosecondLamp();
}

void ProgramShellServices::UsLampSwitchOff()
{
    SwitchOffMicrosecondLamp();
}

CardProbe ProgramShellServices::ProbeCardLibrary(QWidget* mainWindow)
{
    const CardProbeResult r =
        probeCardLibrary(handleOf(mainWindow), main_ ? main_->CardIndex() : TLifetimeDLL::QazPCIIndex);
    if (!r.error.empty())
        throw Exception(r.error);
    return {r.usable, static_cast<uint32_t>(r.bankSizeWords)};
}

void ProgramShellServices::OpenMeasurementFiles(const std::vector<std::string>& paths, bool join)
{
    WindowMenuRebuildOff rebuildOff;
    std::vector<std::string> list = paths;
    ::OpenMeasurementFiles(list, join);
}

FileSummary ProgramShellServices::DescribeMeasurementFile(const std::string& path)
{
    return describe(path);
}

int ProgramShellServices::RunVugImport(QWidget* owner, QString& importFolder)
{
    VugImportOptions options;
    const TWindowOptions* windowOptions = main_ ? main_->WindowOptions() : nullptr;
    options.joinFiles = windowOptions ? windowOptions->JoinOnOpen() : true;
    TVugOpenAsDlg chooser(options, owner);
    if (!chooser.Ready())
        return 2;
    importFolder = chooser.Folder();
    int result = 2;
    {
        WindowMenuRebuildOff rebuildOff;
        result = chooser.exec();
    }
    if (ShellPlotWindow* w = main_ ? main_->ActivePlotWindow() : nullptr)
        w->CreateChildWindowItems();
    return result;
}

namespace {

// The ASCII import's progress as the main window's operation text.
class OperationTextProgress : public AsciiImportProgress {
public:
    void operation(const std::string& text) override
    {
        statusDisplay().setText(OperationPanel, text);
        statusDisplay().processMessages();
    }
};

} // namespace

void ProgramShellServices::ImportAsciiFiles(QWidget* owner, const QStringList& files)
{
    OperationTextProgress progress;
    TImportASCIIContainerDlg dialog(owner, nullptr, &progress);
    if (dialog.SetFiles(files) && dialog.exec() == QDialog::Accepted)
        dialog.ImportFiles();
}

std::unique_ptr<ManualWindow> ProgramShellServices::CreateManualWindow(QWidget* owner)
{
    return createManualWindow(owner, main_, plotWindows_);
}

// The correction-files form lives, hidden, as long as its owner, the main
// window.
void ProgramShellServices::CreateCorrectionFilesForm(QWidget* owner)
{
    if (correctionFilesForm(owner))
        return;
    new TSelectCorrFiles(owner, this);
}

CorrFilesInstrument ProgramShellServices::CorrectionFilesInstrument() const
{
    return correctionFilesInstrument(main_.get());
}

void ProgramShellServices::ShowCorrectionFiles(QWidget* owner)
{
    if (TSelectCorrFiles* form = correctionFilesForm(owner))
        form->exec();
}

void ProgramShellServices::ShowPlotOptions2D(QWidget* owner)
{
    TFormPlotOptions::CreateDefaults(owner)->exec();
}

void ProgramShellServices::ShowPlotOptions3D(QWidget* owner)
{
    // A fresh object from the stored defaults, edited and saved by the form.
    TPlot3DOptions defaults;
    TPlot3DOptionsDlg(owner, defaults, nullptr).exec();
}

void ProgramShellServices::ShowContourOptions(QWidget* owner)
{
    TFormContourOptions(owner, nullptr, globalContourOptions()).exec();
}

QPrinter* ProgramShellServices::PlotPrinter()
{
    return &plotPrinter();
}

ShellPlotWindow* ProgramShellServices::PlotWindowOf(QWidget* widget)
{
    return plotWindowAdapter(widget, main_);
}

} // namespace vexa
