#pragma once
// What the shell needs of the subsystems built above it (measurement files,
// devices, controller and card libraries, plot windows, set-up dialogs),
// as hooks that those subsystems fill when they are linked in. An empty hook
// means "not there yet": the shell then does the least that keeps the
// program running (documented per hook). Tests fill the hooks with fakes.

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
};

// A plot window among the MDI children: the main window finds it through the
// shellPlotWindowOf hook (the program adapts TPlot2DDlg to it), else with
// dynamic_cast on the sub-window's widget.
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
    // The tool-bar buttons forwarded to the active window.
    enum class Command {
        Save, Print, ExportAscii, JoinVisible, Extract, Split, Grid, Peaks, ZoomIn,
        Properties, Cursor, ZoomOut, View3D, ViewText, View2D, ViewContour, PlotOptions,
        Normalise, Logarithmic, Linear
    };
    // checked: the state of a toggle button after the click.
    virtual void PlotCommand(Command command, bool checked) = 0;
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

struct ShellServices {
    // The plot-window interface of an MDI child's widget; nullptr when the
    // widget is no plot window. Empty (or nullptr): dynamic_cast.
    std::function<ShellPlotWindow*(QWidget* widget)> shellPlotWindowOf;

    // Opens measurement files, each in its own plot window or joined; throws
    // on a file that cannot be read. Empty: nothing is opened.
    std::function<void(const std::vector<std::string>& paths, bool join)> openMeasurementFiles;

    // Controller library start-up (VorbInitialiseController / VorbInitialiseAll);
    // empty: the controller answers 0 (this build's controller library
    // answers success for every call).
    std::function<int(QWidget* mainWindow)> initialiseController;
    std::function<int(QWidget* mainWindow, int, int)> initialiseAll;
    // VorbActive(on, text); empty: 0 (the controller is free).
    std::function<int(int on, const std::string& text)> vorbActive;

    // Device objects: created from the registry at start (mode -1 offline,
    // 0 move to stored positions) and freed at shut-down.
    std::function<void(int mode)> initialiseDevices;
    std::function<void()> freeDevices;
    // Writes the program folder as RootDir and returns it; empty: the shell
    // writes the executable's folder itself.
    std::function<std::string()> rootFolderStartup;
    // Whether the instrument has a second emission arm (status panel).
    std::function<bool()> hasSecondEmissionArm;
    std::function<bool()> temperatureSensorPresent;
    std::function<bool()> cryostatPresent;
    // Lamps at shut-down.
    std::function<void()> nsLampFrequencyOff;
    std::function<void()> usLampSwitchOff;

    // Loads the card library once, probes it and unloads it; throws when the
    // library cannot be loaded. Empty: the card counts as not usable.
    std::function<CardProbe(QWidget* mainWindow)> probeCardLibrary;

    // Factories of the forms that later subsystems bring; an empty factory
    // (or one that returns nullptr) makes the command do nothing.
    std::function<std::unique_ptr<SetupDialog>(SetupKind kind, QWidget* owner)> createSetupDialog;
    std::function<std::unique_ptr<ManualWindow>(QWidget* owner)> createManualWindow;
    std::function<void(QWidget* owner)> showSignalRate;
    // The correction-files form: created hidden at start (it loads the
    // chosen files) and shown modally by "&Correction Files...".
    std::function<void(QWidget* owner)> createCorrectionFilesForm;
    std::function<void(QWidget* owner)> showCorrectionFiles;
    std::function<void(QWidget* owner)> showPlotOptions2D;
    std::function<void(QWidget* owner)> showPlotOptions3D;
    std::function<void(QWidget* owner)> showContourOptions;
    std::function<void(QWidget* owner)> showNsLampSetup;
    std::function<void(QWidget* owner)> showUsLampSetup;
    // Runs the Vug import chooser once; returns its modal result (4: again).
    std::function<int(QWidget* owner, QString& importFolder)> runVugImport;
    // The printer the plot windows print on, which "Print Setup..." sets
    // up. Empty: the dialog sets up a printer of its own.
    std::function<QPrinter&()> plotPrinter;
    // Hands the chosen ASCII files to the container import dialog.
    std::function<void(QWidget* owner, const QStringList& files)> importAsciiFiles;

    // Reads what the file browser shows of a file (without a plot window);
    // throws when a known container fails to load. Empty: every file counts
    // as "not a measurement file".
    std::function<FileSummary(const std::string& path)> describeMeasurementFile;
};

// The process-wide hooks.
ShellServices& shellServices();

// Process-wide flags of the shell, plain booleans on the GUI thread.
struct ShellFlags {
    bool applicationClosing = false; // Exit / main-window close in progress
    bool closeAll = false;           // the plot windows' Close All in progress
    bool askToSave = true;           // false: plot windows close without asking
    bool windowMenuRebuild = true;   // plot windows rebuild their Window menu
};
ShellFlags& shellFlags();

// The operator's configuration key and the keys below it.
inline constexpr const char* kConfigKey = "\\Software\\Qorv\\Vexa\\6.10";
inline constexpr const char* kHardwareKey = "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00";

} // namespace vexa
