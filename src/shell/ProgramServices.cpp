// The main window's hooks filled with the hardware layer, the measurement
// files and the plot windows; the model's plot-window services.

#include "shell/ProgramServices.h"
#include "shell/ProgramParts.h"

#include "analysis/AnalysisDialogs.h"
#include "hardware/ControllerLibrary.h"
#include "core/CoreExceptions.h"
#include "hardware/Devices.h"
#include "core/MeasurementClasses.h"
#include "core/MeasurementFiles.h"
#include "plots/Plot2DWindowFactory.h"
#include "plots/PlotPrinter.h"
#include "plots/PlotWindowHooks.h"
#include "shell/ShellServices.h"
#include "hardware/StatusDisplay.h"
#include "plots/TFormPlotOptions.h"
#include "hardware/TLifetimeDLL.h"
#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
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

Plot2DWindowFactory& windowFactory()
{
    static Plot2DWindowFactory factory;
    return factory;
}

PlotOptionsAxisDefaults& axisDefaults()
{
    static PlotOptionsAxisDefaults defaults;
    return defaults;
}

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

void openMeasurementFiles(const std::vector<std::string>& paths, bool join)
{
    WindowMenuRebuildOff rebuildOff;
    std::vector<std::string> list = paths;
    OpenMeasurementFiles(list, join);
}

FileSummary describeMeasurementFile(const std::string& path)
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

CardProbe probeCard(QWidget* mainWindow)
{
    const TQAZAppForm* main = programMainWindow();
    const CardProbeResult r =
        probeCardLibrary(handleOf(mainWindow), main ? main->CardIndex() : TLifetimeDLL::QazPCIIndex);
    if (!r.error.empty())
        throw Exception(r.error);
    return {r.usable, static_cast<uint32_t>(r.bankSizeWords)};
}

// What the correction-files form shows of the instrument: the second
// emission arm, the names of detectors 0 and 1 of each emission arm, the
// program folder.
CorrFilesInstrument correctionFilesInstrument()
{
    CorrFilesInstrument instrument;
    instrument.secondEmissionArm = hasSecondEmissionArm();
    const DeviceSet& d = devices();
    for (size_t arm = 1; arm <= 2; ++arm)
        for (size_t det = 0; det < 2; ++det)
            if (const TArmDevice* a = d.Arms[arm].get(); a && a->Detectors[det])
                instrument.detectorNames[(arm - 1) * 2 + det] = a->Detectors[det]->Name;
    if (const TQAZAppForm* main = programMainWindow())
        instrument.programFolder = vexa::pathFromQString(main->ProgramFolder());
    return instrument;
}

TSelectCorrFiles* correctionFilesForm(QWidget* owner)
{
    return owner ? owner->findChild<TSelectCorrFiles*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The window options the model reads while the program runs; their
// defaults while the window-options form does not exist.
const TWindowOptions* windowOptions()
{
    const TQAZAppForm* main = programMainWindow();
    return main ? main->WindowOptions() : nullptr;
}

void installModelOptions(bool on)
{
    if (!on) {
        installMapConversionOptions(nullptr);
        installCorrectOnOpenOption(nullptr);
        return;
    }
    installMapConversionOptions([] {
        MapConversionOptions options;
        if (const TWindowOptions* w = windowOptions()) {
            options.appendFileNames = w->ApplyFilenames();
            options.temperatureTolerance = w->TemperatureTolerance();
        }
        return options;
    });
    installCorrectOnOpenOption([] {
        const TWindowOptions* w = windowOptions();
        return w ? w->CorrectOnOpen() : true;
    });
}

void installShellHooks()
{
    ShellServices& s = shellServices();
    s.shellPlotWindowOf = shellPlotWindowOf;
    s.openMeasurementFiles = openMeasurementFiles;
    s.describeMeasurementFile = describeMeasurementFile;

    s.initialiseController = [](QWidget* w) {
        return int(controller().VorbInitialiseController(handleOf(w)));
    };
    s.initialiseAll = [](QWidget* w, int overwrite, int set) {
        return int(controller().VorbInitialiseAll(handleOf(w), overwrite, set));
    };
    s.vorbActive = [](int on, const std::string& text) {
        return int(controller().VorbActive(on, text.c_str()));
    };
    s.rootFolderStartup = InitRootDir;
    s.initialiseDevices = [](int result) {
        if (TQAZAppForm* main = programMainWindow())
            setApplicationHandle(main);
        // The main window passes -1 or the initialise-all answer, which is
        // a result code: anything but success keeps the devices offline.
        int32_t mode = StartupMode(0, result);
        InitialiseDevices(mode);
    };
    s.freeDevices = FreeDevices;
    s.hasSecondEmissionArm = hasSecondEmissionArm;
    s.temperatureSensorPresent = temperatureSensorPresent;
    s.cryostatPresent = cryostatPresent;
    s.nsLampFrequencyOff = [] { StopNanosecondLamp(); };
    s.usLampSwitchOff = [] { SwitchOffMicrosecondLamp(); };
    s.probeCardLibrary = probeCard;
    s.plotPrinter = [] () -> QPrinter& { return plotPrinter(); };

    s.showPlotOptions2D = [](QWidget* owner) { TFormPlotOptions::CreateDefaults(owner)->exec(); };
    // The correction-files form lives, hidden, as long as its owner, the
    // main window.
    s.createCorrectionFilesForm = [](QWidget* owner) {
        if (!correctionFilesForm(owner))
            new TSelectCorrFiles(owner, correctionFilesInstrument);
    };
    s.showCorrectionFiles = [](QWidget* owner) {
        if (TSelectCorrFiles* form = correctionFilesForm(owner))
            form->exec();
    };
}

} // namespace

TQAZAppForm* programMainWindow()
{
    return TQAZAppForm::Instance();
}

void installProgramServices()
{
    installPlotWindowFactory(&windowFactory());
    installPlotAxisDefaults(&axisDefaults());
    static AnalysisDialogs analysisDialogs;
    installAnalysisDialogFactory(&analysisDialogs);
    installShellHooks();
    installModelOptions(true);
    installPlotWindowHooks();
    installMainWindowStatus(true);
    installAcquisitionHooks(true);
}

void uninstallProgramServices()
{
    installAcquisitionHooks(false);
    installMainWindowStatus(false);
    plotWindowHooks() = {};
    installModelOptions(false);
    shellServices() = {};
    installPlotAxisDefaults(nullptr);
    installAnalysisDialogFactory(nullptr);
    installPlotWindowFactory(nullptr);
    setApplicationHandle(nullptr);
}

} // namespace vexa
