// The fit dialogs join the plot windows' named actions when the library is
// linked in: each is made for the window's container, shown modally and
// freed.
#include "plots/PlotActions.h"
#include "analysis/TDataFitDlg.h"
#include "analysis/TDataFitExponentialDlg.h"
#include "analysis/TDataFitReconvolDlg.h"
#include "platform/UiService.h"

namespace {

template <class Dialog>
int showDialog(TPlot2DDlg& window)
{
    Dialog dialog(window, vexa::dialogParent());
    return dialog.exec() == QDialog::Accepted ? vexa::MrOk : vexa::MrCancel;
}

struct Registration {
    Registration()
    {
        vexa::registerPlotAction("TDataFitTailDlg", showDialog<TDataFitTailDlg>);
        vexa::registerPlotAction("TDataFitAnisoDlg", showDialog<TDataFitAnisoDlg>);
        vexa::registerPlotAction("TDataFitReconvolDlg", showDialog<TDataFitReconvolDlg>);
        vexa::registerPlotAction("TDataAutoCorDlg", showDialog<TDataAutoCorDlg>);
    }
};

const Registration registration;

} // namespace
