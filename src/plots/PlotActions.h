#pragma once
// Commands of the plot windows that open the dialogs of other subsystems
// (processing, fitting, properties, export, the text view's scan choice):
// a table of named handlers that those subsystems fill when they are
// linked in. The name is the class name of the dialog the command opens
// ("TDataAddDlg", "TExportOptionDlg", "TPropTimeContDlg", ...); a
// handler shows its dialog modally for the window's container and returns
// the modal result (1 OK, 2 Cancel). A command whose name has no handler
// does nothing (its result is 0).
//
// GUI thread only.

#include <functional>
#include <string>
#include <vector>

class TPlot2DDlg;
class TMeasContainer;

namespace vexa {

using PlotAction = std::function<int(TPlot2DDlg& window)>;

// Installs (or, with an empty handler, removes) the handler of a name.
void registerPlotAction(const std::string& name, PlotAction handler);
bool hasPlotAction(const std::string& name);
// Runs the handler of the name for the window; 0 when there is none.
int runPlotAction(const std::string& name, TPlot2DDlg& window);

// Whether a container is a map container (codes 1300, 1400, 1501, 1502).
bool isMapContainer(const TMeasContainer& container);

} // namespace vexa
