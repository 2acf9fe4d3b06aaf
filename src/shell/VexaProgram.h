#pragma once
// The program object: the one place where the folders are put together.
// It owns the parts (the main window once started, the shell's services
// over the device objects and library bindings, the plot windows' port on
// the main window and their factory, the analysis, property and export
// dialogs, the status display, the runs' instrument and window) and hands
// each folder the typed interfaces it declares. The model's, the plot
// windows' and the device layer's process-wide slots (plot-window factory,
// axis defaults, analysis, property and export dialogs, run services,
// status display, the window options the model follows) hold its parts
// from construction to destruction; the plot windows' slots still empty
// (peak search, views) take the parts of their folders here as those are
// written. One program object at a time.

#include "analysis/AnalysisDialogs.h"
#include "analysis/TPeakSearchParamsDlg.h"
#include "core/PlotWindow.h"
#include "importexport/ImportExportDialogs.h"
#include "plots/Plot2DWindowFactory.h"
#include "plots/PlotViewFactory.h"
#include "properties/TPropGeneralContDlg.h"
#include "shell/ProgramParts.h"
#include "shell/ProgramStart.h"

#include <QStringList>

class QApplication;

namespace vexa {

class VexaProgram {
public:
    VexaProgram();
    ~VexaProgram();
    VexaProgram(const VexaProgram&) = delete;
    VexaProgram& operator=(const VexaProgram&) = delete;

    // The start without the message loop (startProgram on this program's
    // services); the caller checks MainWindow().TerminationRequested().
    // The files are paths in the file system's encoding (any bytes).
    TQAZAppForm& Start(const std::vector<std::string>& commandLineFiles);
    // The whole program: Start with the command line's arguments, then the
    // message loop unless the start asked to end. Returns the exit code.
    int Run(QApplication& app);
    // Destroys the main window (the end of the message loop, or a test's).
    void Close();

    // nullptr before Start and after Close.
    TQAZAppForm* MainWindow() const { return forms_.mainForm.get(); }
    // The main window as the plot windows see it.
    MainWindowPort& PlotWindowPort() { return plotPort_; }
    MainWindowServices Services() { return shell_.services(); }

private:
    ProgramForms forms_;
    MainWindowPlotPort plotPort_{forms_.mainForm};
    ProgramShellServices shell_{forms_.mainForm, plotPort_};
    Plot2DWindowFactory windowFactory_{plotPort_};
    DeviceDetectorNames detectorNames_;
    AnalysisDialogs analysisDialogs_;
    WindowPeakSearch peakSearch_;
    PlotViewFactory views_;
    PropertyDialogs propertyDialogs_;
    ImportExportDialogs exportDialogs_;
    PlotOptionsAxisDefaults axisDefaults_;
    MainWindowStatus status_{forms_.mainForm};
    DeviceRunInstrument runInstrument_;
    MainWindowRuns runWindow_{forms_.mainForm};
    WindowOptionsForModel modelOptions_{forms_.mainForm};
};

} // namespace vexa
