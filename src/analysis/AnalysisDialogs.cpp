#include "analysis/AnalysisDialogs.h"

#include "analysis/TDataFitDlg.h"
#include "analysis/TDataFitExponentialDlg.h"
#include "analysis/TDataFitMicellarDlg.h"
#include "analysis/TDataFitReconvolDlg.h"

namespace vexa {

std::unique_ptr<QDialog> AnalysisDialogs::CreateAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window,
                                                               QWidget* parent)
{
    switch (dialog) {
    case AnalysisDialog::TailFit: return std::make_unique<TDataFitTailDlg>(window, parent);
    case AnalysisDialog::AnisotropyTailFit: return std::make_unique<TDataFitAnisoDlg>(window, parent);
    case AnalysisDialog::ReconvolutionFit: return std::make_unique<TDataFitReconvolDlg>(window, parent);
    case AnalysisDialog::Autocorrelation: return std::make_unique<TDataAutoCorDlg>(window, parent);
    case AnalysisDialog::MicellarFit: return std::make_unique<TDataFitMicellarDlg>(window, parent);
    default:
        // The processing dialogs are still to come.
        break;
    }
    return nullptr;
}

} // namespace vexa
