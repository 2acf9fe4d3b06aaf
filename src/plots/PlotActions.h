#pragma once
// Commands of the plot windows that open the dialogs of other subsystems.
//
// The analysis dialogs (the fits and the residual autocorrelation) are
// made by an AnalysisDialogFactory that the program installs: a typed
// table, keyed by AnalysisDialog.
//
// The other dialogs (processing, properties, export, the text view's scan
// choice) are, for now, a table of named handlers that those subsystems
// fill. The name is the class name of the dialog the command opens
// ("TDataAddDlg", "TExportOptionDlg", "TPropTimeContDlg", ...); a
// handler shows its dialog modally for the window's container and returns
// the modal result (1 OK, 2 Cancel). A command whose name has no handler
// does nothing (its result is 0).
//
// GUI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QWidget;
class TPlot2DDlg;
class TMeasContainer;

namespace vexa {

// The analysis dialogs a plot window opens (the dialog's class in the
// comment).
enum class AnalysisDialog {
    TailFit,           // TDataFitTailDlg
    AnisotropyTailFit, // TDataFitAnisoDlg
    ReconvolutionFit,  // TDataFitReconvolDlg
    Autocorrelation,   // TDataAutoCorDlg
};

// Makes the analysis dialogs; implemented by the analysis subsystem.
class AnalysisDialogFactory {
public:
    virtual ~AnalysisDialogFactory() = default;
    // The dialog for the window's container, not yet shown; the window must
    // outlive it.
    virtual std::unique_ptr<QDialog> CreateAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window,
                                                          QWidget* parent) = 0;
};

// Installs the factory (nullptr uninstalls it); the caller keeps it alive
// while it is installed.
void installAnalysisDialogFactory(AnalysisDialogFactory* factory);
AnalysisDialogFactory* analysisDialogFactory();
// Makes the dialog for the window, shows it modally and frees it; the modal
// result (1 OK, 2 Cancel), 0 without an installed factory.
int showAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window);

using PlotAction = std::function<int(TPlot2DDlg& window)>;

// Installs (or, with an empty handler, removes) the handler of a name.
void registerPlotAction(const std::string& name, PlotAction handler);
bool hasPlotAction(const std::string& name);
// Runs the handler of the name for the window; 0 when there is none.
int runPlotAction(const std::string& name, TPlot2DDlg& window);

// Whether a container is a map container (codes 1300, 1400, 1501, 1502).
bool isMapContainer(const TMeasContainer& container);

} // namespace vexa
