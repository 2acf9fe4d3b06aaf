/*
 * Replaces the services and windows around the main window with objects that a test scripts and
 * then inspects. Calls from the main window arrive at one service object, which passes them to the
 * function a test has set, or falls back to a default result. The plot window, set-up dialog and
 * manual window work the other way round: a test sets their public fields before handing them
 * over, and reads back what the shell asked of them. Nothing here opens a real dialog or touches
 * hardware, so a test runs without waiting for an operator.
 */
#pragma once
// Small stand-ins for the services the program object gives the main
// window, and for the windows and dialogs that later subsystems bring.

#include "shell/ShellServices.h"
#include "shell/THistoryList.h"
#include "shell/TQAZAppForm.h"

#include <QMenu>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexa::test {

// The main window's services, scripted per test: a method whose function is
// empty does what the interface does by default.
class FakeShellServices : public InstrumentServices, public MeasurementFileServices, public ShellForms {
public:
    // Each function is looked up at the time of the call, so a test may set, replace or clear it
    // between two calls; setting it to nullptr brings the fallback back. An exception thrown by a
    // function passes straight on to the caller, which is how a test plays a missing library or an
    // unreadable file.
    std::function<int(QWidget*)> initialiseController;
    std::function<int(QWidget*, int, int)> initialiseAll;
    std::function<int(int, const std::string&)> vorbActive;
    std::function<void(int)> initialiseDevices;
    std::function<void()> freeDevices;
    std::function<bool()> hasSecondEmissionArm;
    std::function<bool()> temperatureSensorPresent;
    std::function<bool()> cryostatPresent;
    std::function<void()> nsLampFrequencyOff;
    std::function<CardProbe(QWidget*)> probeCardLibrary;
    std::function<void(const std::vector<std::string>&, bool)> openMeasurementFiles;
    std::function<FileSummary(const std::string&)> describeMeasurementFile;
    std::function<int(QWidget*, QString&)> runVugImport;
    std::function<void(QWidget*, const QStringList&)> importAsciiFiles;
    std::function<std::unique_ptr<SetupDialog>(SetupKind, QWidget*)> createSetupDialog;
    std::function<std::unique_ptr<ManualWindow>(QWidget*)> createManualWindow;
    std::function<void(QWidget*)> showSignalRate;

    // The same object fills all three roles. Tests also set functions after the main window is
    // built, createManualWindow for example, so the window has to reach this very object, and the
    // object has to outlive the window.
    MainWindowServices services() { return {*this, *this, *this}; }

    int InitialiseController(QWidget* w) override
    {
        return initialiseController ? initialiseController(w) : InstrumentServices::InitialiseController(w);
    }
    int InitialiseAll(QWidget* w, int overwrite, int set) override
    {
        return initialiseAll ? initialiseAll(w, overwrite, set)
                             : InstrumentServices::InitialiseAll(w, overwrite, set);
    }
    int VorbActive(int on, const std::string& text) override
    {
        return vorbActive ? vorbActive(on, text) : InstrumentServices::VorbActive(on, text);
    }
    // The void methods do not call the interface's own version: with no function set, the call
    // simply does nothing.
    void InitialiseDevices(int result) override
    {
        if (initialiseDevices)
            initialiseDevices(result);
    }
    void FreeDevices() override
    {
        if (freeDevices)
            freeDevices();
    }
    bool HasSecondEmissionArm() const override
    {
        return hasSecondEmissionArm ? hasSecondEmissionArm() : InstrumentServices::HasSecondEmissionArm();
    }
    bool TemperatureSensorPresent() const override
    {
        return temperatureSensorPresent ? temperatureSensorPresent()
                                        : InstrumentServices::TemperatureSensorPresent();
    }
    bool CryostatPresent() const override
    {
        return cryostatPresent ? cryostatPresent() : InstrumentServices::CryostatPresent();
    }
    void NsLampFrequencyOff() override
    {
        if (nsLampFrequencyOff)
            nsLampFrequencyOff();
    }
    CardProbe ProbeCardLibrary(QWidget* w) override
    {
        return probeCardLibrary ? probeCardLibrary(w) : InstrumentServices::ProbeCardLibrary(w);
    }
    void OpenMeasurementFiles(const std::vector<std::string>& paths, bool join) override
    {
        if (openMeasurementFiles)
            openMeasurementFiles(paths, join);
    }
    FileSummary DescribeMeasurementFile(const std::string& path) override
    {
        return describeMeasurementFile ? describeMeasurementFile(path)
                                       : MeasurementFileServices::DescribeMeasurementFile(path);
    }
    int RunVugImport(QWidget* owner, QString& folder) override
    {
        return runVugImport ? runVugImport(owner, folder) : MeasurementFileServices::RunVugImport(owner, folder);
    }
    void ImportAsciiFiles(QWidget* owner, const QStringList& files) override
    {
        if (importAsciiFiles)
            importAsciiFiles(owner, files);
    }
    // Ownership of the dialog goes to the caller. With no function set the result is null, so the
    // caller has to cope with getting no dialog.
    std::unique_ptr<SetupDialog> CreateSetupDialog(SetupKind kind, QWidget* owner) override
    {
        return createSetupDialog ? createSetupDialog(kind, owner) : nullptr;
    }
    std::unique_ptr<ManualWindow> CreateManualWindow(QWidget* owner) override
    {
        return createManualWindow ? createManualWindow(owner) : nullptr;
    }
    void ShowSignalRate(QWidget* owner) override
    {
        if (showSignalRate)
            showSignalRate(owner);
    }
};

// A plot window among the MDI children, recording what the shell asks.
class FakePlotWindow : public QWidget, public ShellPlotWindow {
public:
    FakePlotWindow()
    {
        fileMenu.setTitle("&File");
        fileMenu.setProperty("groupIndex", 0);
        windowMenu.setTitle("&Window");
        windowMenu.setProperty("groupIndex", 8);
    }
    // The pointers lead to members of this window, so they hold only while the window lives and
    // must not be deleted by the caller.
    QList<QMenu*> MergedMenus() override { return {&fileMenu, &windowMenu}; }
    THistoryList* HistoryList() override { return history; }
    // Unsaved data: asks the main window's close question like a plot
    // window does.
    bool CloseQuery() override
    {
        // Without unsaved data, without a main window set, or while the main window is not asking
        // about saving, the window agrees to close and no question appears. The saved field then
        // keeps its earlier value.
        if (!unsaved || !main || !main->Closing().askToSave)
            return true;
        const int answer = main->CloseQuestion("TMeasContainer", name);
        // An answer of 6 counts as saved and 2 refuses the close. Anything else, such as 7, lets
        // the window close with saved left false.
        saved = answer == 6;
        return answer != 2;
    }
    void CopyMainMenuState() override { ++copies; }
    void CreateChildWindowItems() override { ++windowMenuRebuilds; }
    void PlotCommand(PlotButton c, bool checked) override { commands.emplace_back(c, checked); }
    int LogarithmicState() const override { return logState; }
    void SuppressSavePrompt() override { suppressed = true; }

    QMenu fileMenu, windowMenu;
    // Neither pointer is owned. A test sets them when it needs the close question or a history
    // list, and must keep their targets alive as long as the window.
    TQAZAppForm* main = nullptr;
    THistoryList* history = nullptr;
    int copies = 0;
    int windowMenuRebuilds = 0;
    int logState = 0;
    bool suppressed = false;
    bool unsaved = false;
    bool saved = false;
    std::string name = "decay.fl";
    std::vector<std::pair<PlotButton, bool>> commands;
};

// A set-up dialog that answers from scripts.
class FakeSetupDialog : public SetupDialog {
public:
    std::vector<int> modalResults; // consumed in order; 2 once empty
    std::vector<int> runResults;   // consumed in order; 0 once empty
    std::function<void()> onShow;
    std::function<void()> onRun;
    bool errorFlag = false;
    // The counter belongs to the test, so it can still be read after the dialog has been destroyed
    // by its owner. Null means the calls are not counted.
    int* shows = nullptr;

    int ShowModal() override
    {
        if (shows)
            ++*shows;
        // The callback runs before the result is taken, so it can still add the answer for this
        // very call. It also sees the counter already raised.
        if (onShow)
            onShow();
        return take(modalResults, 2);
    }
    int Run() override
    {
        if (onRun)
            onRun();
        return take(runResults, 0);
    }
    bool ErrorFlag() const override { return errorFlag; }

private:
    // Takes the first entry out of the script. With {6, 1} and a fallback of 2 the calls return 6,
    // then 1, then 2 from there on.
    static int take(std::vector<int>& v, int fallback)
    {
        if (v.empty())
            return fallback;
        const int r = v.front();
        v.erase(v.begin());
        return r;
    }
};

// A manual window whose card state is fixed when it is built; to play a card that comes back, a
// test creates a second window with the other value. A mode of -1 means SetMode has not been
// called.
class FakeManualWindow : public ManualWindow {
public:
    explicit FakeManualWindow(bool cardError) : cardError_(cardError) {}
    // The widget is a member, so it is destroyed together with this object.
    QWidget* Widget() override { return &widget; }
    void SetMode(int m) override { mode = m; }
    bool CardError() const override { return cardError_; }
    bool CardFailureShown() const override { return false; }

    QWidget widget;
    int mode = -1;

private:
    bool cardError_;
};

} // namespace vexa::test
