#pragma once
// The main window: the multiple-document frame whose children are the plot
// windows, with the main menu, the tool bar SpeedPanel, the two status panels
// and the hidden Abort Scan button whose Down state is the abort state that
// every acquisition and wait loop polls. Every command of the program starts
// here; what the commands open comes from the services of ShellServices.h
// that the program object hands it.

#include "shell/ShellServices.h"
#include "shell/TCloseQueryDlg.h"
#include "shell/TFormSplash.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

class THistoryList;
class TWindowOptions;

namespace vexa {
class TqazScope;
class WorkAreaGate;
}

class TQAZAppForm : public QMainWindow {
    Q_OBJECT
public:
    // hardwareOwner: this process holds the instrument mutex. The services
    // outlive the window.
    TQAZAppForm(bool hardwareOwner, vexa::MainWindowServices services, QWidget* parent = nullptr);
    ~TQAZAppForm() override;

    vexa::MeasurementFileServices& Files() const { return services_.files; }

    QMdiArea* mdiArea() const { return mdi_; }
    bool HardwareOwner() const { return hardwareOwner_; }
    // The window-options form that lives, hidden, beside the main window.
    void SetWindowOptions(TWindowOptions* options) { windowOptions_ = options; }
    TWindowOptions* WindowOptions() const { return windowOptions_; }

    // --- start-up and shut-down -------------------------------------------
    // The first show: configuration check, controller and devices, recent
    // files, folders, command-line files, card-library probe. After it,
    // TerminationRequested() tells whether the program is to end.
    void FormShow(const std::vector<std::string>& commandLineFiles);
    bool TerminationRequested() const { return terminate_; }
    // Whether the operator's configuration key existed when the main window
    // was created, before any form could create keys below it.
    bool ConfigurationFound() const { return configurationFound_; }
    int CardIndex() const { return cardIndex_; }
    const QString& ProgramFolder() const { return programFolder_; }
    void LoadInitialDirs();
    void SaveInitialDirs();
    QString OpenDir() const { return openDir_; }
    // The Open dialog's initial folder (the correction-files form's Modify
    // buttons use the same dialog).
    void SetOpenDir(const QString& folder) { openDir_ = folder; }
    QString ImportDir() const { return importDir_; }
    void OpenCommandLineFiles(const std::vector<std::string>& files);
    // The two lamp set-up items are visible only when allowed and their
    // lamp's "Present" value is set.
    void ShowLampMenuItems(bool allowed);
    TFormSplash* Splash() const { return splash_; }
    // The logo that printed plot headers draw (never shown on the window).
    QPixmap ImageLogo() const;
    // The oscilloscope component, at its design values from the window's
    // creation to its end. The program opens no VISA session, so it never
    // reaches an instrument, and no command of the window uses it.
    vexa::TqazScope& OscInst() const { return *oscInst_; }
    QTimer* TimerSplash() const { return timerSplash_; }
    // The splash timer's one tick: closes the splash and stops.
    void TimerSplashTimer();

    // --- closing --------------------------------------------------------------
    // The flags of the close question that the plot windows ask.
    vexa::ClosingFlags& Closing() { return closing_; }
    // The "Confirm Close" question about one window's data (ShowCloseQuery
    // with this window's flags and MDI children).
    int CloseQuestion(const std::string& kind, const std::string& name);

    // --- abort state and measuring ----------------------------------------
    void BeginMeasurement();
    void EndMeasurement();
    bool AbortRequested() const;
    void AbortBtnClick();
    bool Measuring() const { return measuring_; }
    // "Stop measurement ?": Yes 3 (stop), No 0 (re-armed, go on).
    int ConfirmStopMeasurement();

    // --- menus and buttons --------------------------------------------------
    void UpdateMenuItems(int mode = 0);
    // The configuration switch that shows the automated measurements and the rate monitor.
    static bool ShowAllMeasurements();
    void DisableNewMeasurementItems();
    void SyncPopupMenus();
    void EnableDataButtons(bool enabled);
    void UpdateScaleButtons();
    void EnableScaleButtons(bool enabled);
    // Screen y of the top of the MDI client area.
    int GetClientTop() const;
    // arg < 0 hides both status panels; otherwise hides the count panels.
    // The operation text is cleared in both cases.
    void UpdateStatusBar(int arg);
    // A main-menu item, tool-bar button or status label by object name.
    QAction* Item(const char* objectName) const;
    QToolButton* Button(const char* objectName) const;
    // A main-menu item that the plot windows share; nullptr for the
    // commands the main menu shows no item for.
    QAction* Item(vexa::MainItem item) const;
    // The tool-bar button that acts on the active plot window.
    QToolButton* Button(vexa::PlotButton button) const;
    // A shared item's command as if chosen in the main menu (a disabled
    // item does nothing); the Window menu's layout commands run directly.
    void RunItem(vexa::MainItem item);
    QWidget* Panel(const char* objectName) const;
    QLabel* Label(const char* objectName) const;
    QWidget* StatusPanel(int n) const { return n == 1 ? statusPanel1_ : statusPanel2_; }
    QWidget* SpeedPanel() const;
    // Whether a tool-bar button is shown (buttons are hidden through their
    // tool-bar action).
    bool ButtonVisible(const char* objectName) const;

    // --- the plot windows ---------------------------------------------------
    // The active MDI child as a plot window (nullptr when none or another kind).
    vexa::ShellPlotWindow* ActivePlotWindow() const;
    // A sub-window's widget as a plot window (nullptr: another kind).
    vexa::ShellPlotWindow* PlotWindowOf(QWidget* widget) const;
    std::vector<vexa::ShellPlotWindow*> PlotWindows() const;
    // Rebuilds the menu bar: the main menus merged with the active plot
    // window's menus.
    void MergeMenus();

    // --- recent files -------------------------------------------------------
    THistoryList* HistoryList() const { return historyList_; }
    const QStringList& RecentNames() const { return recentNames_; }
    void AddRecentFile(const QString& fileName);
    void ApplyHistorySize();
    void RebuildHistoryMenu(THistoryList* list);
    void StoreHistory();

    // --- commands -----------------------------------------------------------
    void OpenItemClick();
    void HistoryListClick(const std::string& fileName);
    // The manual-measurement window; mode 2 time-tagged, 0 histogram.
    void LTManualTCSPCItemClick(int mode = 0);
    bool ManualWindowFlag() const { return manualWindow_ != nullptr; }
    // Called by the manual-measurement window when it closes.
    void ManualWindowClosed();
    // A set-up command is open (its dialog, or the run it started): no other
    // measurement starts until it has returned.
    bool SetupCommandOpen() const { return setupCommands_ > 0; }
    // The new-measurement pattern for one automated set-up.
    void RunSetupCommand(vexa::SetupKind kind);
    void EmScanItemClick() { RunSetupCommand(vexa::SetupKind::EmScan); }
    void ExScanItemClick() { RunSetupCommand(vexa::SetupKind::ExScan); }
    void SynScanItemClick() { RunSetupCommand(vexa::SetupKind::SynScan); }
    void SynMapItemClick() { RunSetupCommand(vexa::SetupKind::SynMap); }
    void EmMapItemClick() { RunSetupCommand(vexa::SetupKind::EmMap); }
    void TempMapItemClick() { RunSetupCommand(vexa::SetupKind::TempMap); }
    void ExCorrScanItemClick() { RunSetupCommand(vexa::SetupKind::ExCorrScan); }
    void Em1CorrScanItemClick() { RunSetupCommand(vexa::SetupKind::Em1CorrScan); }
    void Em2CorrScanItemClick() { RunSetupCommand(vexa::SetupKind::Em2CorrScan); }
    void EmAnisoScanItemClick() { RunSetupCommand(vexa::SetupKind::EmAnisoScan); }
    void ExAnisoScanItemClick() { RunSetupCommand(vexa::SetupKind::ExAnisoScan); }
    void LTMultipleItemClick() { RunSetupCommand(vexa::SetupKind::LTMultiple); }
    void LTExScanItemClick() { RunSetupCommand(vexa::SetupKind::LTExScan); }
    void LTEmScanItemClick() { RunSetupCommand(vexa::SetupKind::LTEmScan); }
    void LTAnisoItemClick() { RunSetupCommand(vexa::SetupKind::LTAniso); }
    void LTTempItemClick() { RunSetupCommand(vexa::SetupKind::LTTemp); }
    // The "Export ASCII" button: the active plot window's ASCII export.
    void ExportSpeedBtnClick() { forward(vexa::PlotButton::ExportAscii); }
    void TempScanItemClick();
    void KineticScanItemClick();
    void SigRateItemClick();
    // "Import from Osc" (also Ctrl+Alt+O in the signal-rate monitor): an
    // empty command, its item hidden.
    void ImportFromOscilloscope1Click() {}
    void ImportVUGItemClick();
    void ImportASCIIItemClick();
    void PrintSetupClick();
    void CorrFileitemClick();
    void WindowOptionsItemClick();
    void HelpTopicsClick();
    void AboutClick();
    void FileInformation1Click();
    void ExitItemClick();
    // The Window menu's layout commands (the plot windows' menus call them).
    void TileHorizontally();
    void TileVertically();
    void Cascade();
    void ArrangeIcons();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Esc during a run presses Abort Scan wherever the focus is in the
    // program (a work-area click, the menu bar after a menu closed, any
    // window), except in an open menu or a modal dialog, which Esc closes.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusPanels();
    void createOscInst();
    QAction* addItem(QMenu* menu, const char* name, const char* text, const QKeySequence& key = {});
    // A shared item as the table gives it.
    QAction* addItem(QMenu* menu, vexa::MainItem item);
    QMenu* addSubmenu(QMenu* parent, vexa::MainItem item);
    // glyph: the base name of the button's picture among the tool-bar
    // icons ("open" is ":/toolbar/open.svg"); empty: no picture.
    QToolButton* addButton(const char* name, const char* hint, const char* glyph,
                           bool checkable = false, bool enabled = true);
    void setButtonVisible(QToolButton* b, bool visible);
    void forward(vexa::PlotButton button, bool checked = false);
    void openFiles(const std::vector<std::string>& files);
    // The set-up dialog, then its run, until it ends with something other
    // than 4; operation names the runs to the operator ("Kinetic Scan").
    void runSetupLoop(vexa::SetupKind kind, bool lifetime, const std::string& operation);
    void FormClose();
    void requestTermination();
    void layoutStatusPanels();
    void releaseDataButtons();
    // A child of the main window itself by object name: the plot windows on
    // the MDI area carry menu items of the same names.
    template <class T>
    T* ownChild(const char* objectName) const;
    // While another measurement is open (a set-up command, or the manual
    // window measuring): says so under `caption` and answers true.
    bool refuseSecondMeasurement(const char* caption);
    // At the start: the data of runs the program did not see to their end,
    // kept out of the next runs' way, told and opened.
    void OfferUnfinishedRuns();
    class SetupCommandScope;

    bool hardwareOwner_;
    vexa::MainWindowServices services_;
    vexa::ClosingFlags closing_;
    bool measuring_ = false;
    int setupCommands_ = 0;
    // The menus were updated inside a run: again once it has returned.
    bool menusAfterRun_ = false;
    bool terminate_ = false;
    bool closed_ = false;
    bool configurationFound_ = false;
    int cardIndex_ = 0;
    QString programFolder_;
    QString openDir_;
    QString importDir_;
    QMdiArea* mdi_;
    QToolBar* speedPanel_ = nullptr;
    QToolButton* abortBtn_ = nullptr;
    QAction* abortShortcut_ = nullptr; // Esc's action: presses Abort Scan during a run
    bool helpShown_ = false;           // the help message is up
    QButtonGroup* viewButtons_ = nullptr;   // 2-D, 3-D, text, contour
    QButtonGroup* scaleButtons_ = nullptr;  // logarithmic, linear
    QWidget* statusPanel1_ = nullptr;
    QWidget* statusPanel2_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* fileNewSpectralPopupMenu_ = nullptr;
    QMenu* fileNewLifetimePopupMenu_ = nullptr;
    QAction* statusSeparator_ = nullptr;
    std::vector<std::pair<int, QMenu*>> mainMenus_;
    std::map<QToolButton*, QAction*> toolBarActions_;
    std::map<vexa::PlotButton, QToolButton*> plotButtons_;
    std::vector<std::pair<QAction*, QAction*>> popupTwins_; // pop-up item, main item
    THistoryList* historyList_ = nullptr;
    QStringList recentNames_;
    TWindowOptions* windowOptions_ = nullptr;
    // The operator can close the splash (Esc) before its timer does.
    QPointer<TFormSplash> splash_;
    QTimer* timerSplash_ = nullptr;
    std::unique_ptr<vexa::ManualWindow> manualWindow_;
    // Every close of a window below this one passes it.
    std::unique_ptr<vexa::WorkAreaGate> gate_;
    std::unique_ptr<vexa::TqazScope> oscInst_;
};

namespace vexa {
// Reports an exception of a command to the operator (the program's default
// handler): the message in an error box captioned with the program's title.
void reportException(const std::exception& e);
} // namespace vexa
