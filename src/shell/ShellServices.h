#pragma once
// What the main window needs of the subsystems built above it, as three
// interfaces that the program object implements and hands to the main
// window (MainWindowServices): the instrument (controller, device objects,
// lamps, card library), the measurement files, and the forms and windows of
// the other folders. A method's default body is what the shell does while
// the subsystem is not part of the build (documented per method); tests
// build the main window from fakes of these interfaces.

#include "plots/MainWindowItems.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPrinter;
class QWidget;
class THistoryList;

namespace vexa {

// Result of probing the card library at start-up: whether its
// initialisation succeeded and the size of one time-tag bank in words.
struct CardProbe {
    bool usable = false;
    uint32_t bankSize = 0;
};

// The automated set-up dialogs that the new-measurement commands open.
enum class SetupKind {
    EmScan, ExScan, SynScan, SynMap, EmMap, TempMap, ExCorrScan, Em1CorrScan, Em2CorrScan,
    EmAnisoScan, ExAnisoScan, LTMultiple, LTExScan, LTEmScan, LTAniso, LTTemp,
    TempScanWaterBath, TempScanCryostat, Kinetic
};

// A set-up dialog as the new-measurement pattern drives it.
class SetupDialog {
public:
    virtual ~SetupDialog() = default;
    // Shows the dialog modally; returns its modal result (1 OK, 4 show again).
    virtual int ShowModal() = 0;
    // Runs the measurement set up (RunScans / RunMeasurement); 4 = show the
    // dialog again.
    virtual int Run() = 0;
    // Lifetime set-ups: the card library refused the acquisition mode.
    virtual bool ErrorFlag() const { return false; }
};

// The manual-measurement window as the main window drives it.
class ManualWindow {
public:
    virtual ~ManualWindow() = default;
    virtual QWidget* Widget() = 0;
    // 2 time-tagged, 0 histogram.
    virtual void SetMode(int mode) = 0;
    // The window found no card when it was created.
    virtual bool CardError() const = 0;
    // ... and the card library has already shown the operator why.
    virtual bool CardFailureShown() const = 0;
    // A measurement of the window is running (from New or Add to its end).
    virtual bool Measuring() const { return false; }
};

// A plot window among the MDI children: the main window finds it through
// ShellForms::PlotWindowOf (the program adapts TPlot2DDlg to it).
class ShellPlotWindow {
public:
    virtual ~ShellPlotWindow() = default;
    // Menus shown in the main menu bar while the window is active. Each menu
    // carries its merge group in the int property "groupIndex": a menu
    // replaces the main menu of the same group (File 0, Edit 1, View 2,
    // Options 7, Help 9) and is otherwise inserted by group order.
    virtual QList<QMenu*> MergedMenus() { return {}; }
    // The window's own recent-files list (nullptr: none).
    virtual THistoryList* HistoryList() { return nullptr; }
    // Asked for every plot window, before any closes, when the program
    // ends: asks the save question when the data are unsaved (and saves on
    // Yes); false keeps the window and stops the shut-down. The windows that
    // agreed are then destroyed without a second question.
    virtual bool CloseQuery() { return true; }
    // Copies the enabled/visible state of the main menu's items.
    virtual void CopyMainMenuState() {}
    // Rebuilds the window's Window menu.
    virtual void CreateChildWindowItems() {}
    // A tool-bar button clicked while the window is active; checked: the
    // state of a toggle button after the click.
    virtual void PlotCommand(PlotButton button, bool checked) = 0;
    // Scale buttons: 1 when the window's current view is logarithmic, 0 when
    // linear, -1 for the text view (the buttons keep their state).
    virtual int LogarithmicState() const { return 0; }
    // The file browser's Quick Open: the window closes without the save
    // question as long as its container stays unchanged.
    virtual void SuppressSavePrompt() {}
};

// What the file browser shows of a native measurement file.
struct FileSummary {
    int typeCode = -1;          // container code; -1 not a measurement file, -2 missing
    int plotKind = 0;
    int scanCount = 0;
    std::string typeName;       // the container's type name
    std::string className;      // the container's class name
    std::string description;
    std::vector<std::string> scanClassNames;
};

// The instrument as the main window starts, uses and ends it.
class InstrumentServices {
public:
    virtual ~InstrumentServices() = default;
    // Controller library start-up (VorbInitialiseController /
    // VorbInitialiseAll): 0 success. Default: 0 (this build's controller
    // library answers success for every call).
    virtual int InitialiseController(QWidget* mainWindow) { return 0; }
    virtual int InitialiseAll(QWidget* mainWindow, int overwrite, int set) { return 0; }
    // VorbActive(on, text); 0 when the controller is free (default).
    virtual int VorbActive(int on, const std::string& text) { return 0; }
    // The device objects: created from the registry at start (with -1 when
    // the controller did not start, else the initialise-all answer) and
    // freed at shut-down. Default: none.
    virtual void InitialiseDevices(int result) {}
    virtual void FreeDevices() {}
    // Writes the program folder as RootDir and returns it. Default: the
    // executable's folder.
    virtual std::string RootFolderStartup();
    // What the status panels and the temperature scan ask of the devices.
    virtual bool HasSecondEmissionArm() const { return true; }
    virtual bool TemperatureSensorPresent() const { return false; }
    virtual bool CryostatPresent() const { return false; }
    // The lamps at shut-down.
    virtual void NsLampFrequencyOff() {}
    virtual void UsLampSwitchOff() {}
    // Loads the card library once, probes it and unloads it; throws when
    // the library cannot be loaded. Default: the card is not usable.
    virtual CardProbe ProbeCardLibrary(QWidget* mainWindow) { return {}; }
};

// The measurement files as the main window and its file browser open and
// import them.
class MeasurementFileServices {
public:
    virtual ~MeasurementFileServices() = default;
    // Opens measurement files, each in its own plot window or joined; throws
    // on a file that cannot be read. The plot windows' Window menus are
    // rebuilt by the caller once all are open. Default: nothing opens.
    virtual void OpenMeasurementFiles(const std::vector<std::string>& paths, bool join) {}
    // Reads what the file browser shows of a file (without a plot window);
    // throws when a known container fails to load. Default: "not a
    // measurement file".
    virtual FileSummary DescribeMeasurementFile(const std::string& path) { return {}; }
    // Runs the Vug import chooser once; returns its modal result (4: run it
    // again). Default: 2, nothing imported.
    virtual int RunVugImport(QWidget* owner, QString& importFolder) { return 2; }
    // Hands the chosen ASCII files to the container import dialog. Default:
    // nothing imported.
    virtual void ImportAsciiFiles(QWidget* owner, const QStringList& files) {}
    // The recovery copies that runs left when the program ended before
    // their measurements were saved or closed: taken out of the runs' reach
    // (no run writes over them), moved into `folder` where it takes them.
    // Returns their paths. Default: none.
    virtual std::vector<std::string> KeepUnfinishedRuns(const std::string& folder) { return {}; }
};

// The forms and windows of the other folders that the main window's
// commands open. A factory that returns nullptr makes its command do
// nothing.
class ShellForms {
public:
    virtual ~ShellForms() = default;
    virtual std::unique_ptr<SetupDialog> CreateSetupDialog(SetupKind kind, QWidget* owner) { return nullptr; }
    // Runs a command that may measure or wait as every measurement starts:
    // in a run scope, with the copies of what it measures kept while it
    // counts. Default: in a run scope alone.
    virtual void RunMeasurement(const std::function<void()>& command);
    virtual std::unique_ptr<ManualWindow> CreateManualWindow(QWidget* owner) { return nullptr; }
    virtual void ShowSignalRate(QWidget* owner) {}
    // The correction-files form: created hidden at start (it loads the
    // chosen files) and shown modally by "&Correction Files...".
    virtual void CreateCorrectionFilesForm(QWidget* owner) {}
    virtual void ShowCorrectionFiles(QWidget* owner) {}
    virtual void ShowPlotOptions2D(QWidget* owner) {}
    virtual void ShowPlotOptions3D(QWidget* owner) {}
    virtual void ShowContourOptions(QWidget* owner) {}
    virtual void ShowNsLampSetup(QWidget* owner) {}
    virtual void ShowUsLampSetup(QWidget* owner) {}
    // The printer the plot windows print on, which "Print Setup..." sets
    // up; nullptr (default): the dialog sets up a printer of its own.
    virtual QPrinter* PlotPrinter() { return nullptr; }
    // The plot window of an MDI child's widget; nullptr for any other
    // widget. Default: the widget itself when it is one.
    virtual ShellPlotWindow* PlotWindowOf(QWidget* widget);
};

// What the main window is built with; the program object owns the three
// and outlives the main window.
struct MainWindowServices {
    InstrumentServices& instrument;
    MeasurementFileServices& files;
    ShellForms& forms;
};

// The operator's configuration key and the keys below it.
inline constexpr const char* kConfigKey = "\\Software\\Qorv\\Vexa\\6.10";
inline constexpr const char* kHardwareKey = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00";

} // namespace vexa
