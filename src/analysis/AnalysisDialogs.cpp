/*
 * Turns a dialog command into a newly made dialog that is returned without being shown. Most
 * commands need just the plot window and the parent widget; the manual correction also gets
 * detector names, and the add and update commands set a shared flag that tells them apart. The
 * caller owns the result and decides when to show it.
 */
#include "analysis/AnalysisDialogs.h"

#include "analysis/AnisotropyDialogs.h"
#include "analysis/CorrectionDialogs.h"
#include "analysis/OneOperandDialogs.h"
#include "analysis/TDataFitDlg.h"
#include "analysis/TDataFitExponentialDlg.h"
#include "analysis/TDataFitMicellarDlg.h"
#include "analysis/TDataFitReconvolDlg.h"
#include "analysis/TDataSlicingDlg.h"
#include "analysis/TDataSubtractDlg.h"
#include "analysis/TExtractDlg.h"
#include "analysis/TPeakSearchParamsDlg.h"

namespace vexa {

// The unique_ptr and a non-null Qt parent both have a claim on the dialog. Destroying the dialog
// first is fine, as it then leaves its parent's child list; a parent destroyed first would delete
// it and leave the unique_ptr dangling.
std::unique_ptr<QDialog> AnalysisDialogs::CreateAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window,
                                                               QWidget* parent)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // enumerator without a case here.
    switch (dialog) {
    case AnalysisDialog::TailFit: return std::make_unique<TDataFitTailDlg>(window, parent);
    case AnalysisDialog::AnisotropyTailFit: return std::make_unique<TDataFitAnisoDlg>(window, parent);
    case AnalysisDialog::ReconvolutionFit: return std::make_unique<TDataFitReconvolDlg>(window, parent);
    case AnalysisDialog::Autocorrelation: return std::make_unique<TDataAutoCorDlg>(window, parent);
    case AnalysisDialog::Scale: return std::make_unique<TDataScaleDlg>(window, parent);
    case AnalysisDialog::SubtractBaseline: return std::make_unique<TDataSubBaseLineDlg>(window, parent);
    case AnalysisDialog::CropRange: return std::make_unique<TDataCropRangeDlg>(window, parent);
    case AnalysisDialog::Reverse: return std::make_unique<TFormDataReverse>(window, parent);
    case AnalysisDialog::Smooth: return std::make_unique<TDataSmoothDlg>(window, parent);
    case AnalysisDialog::Differentiate: return std::make_unique<TDataDifferentiateDlg>(window, parent);
    case AnalysisDialog::Integrate: return std::make_unique<TDataIntegrateDlg>(window, parent);
    case AnalysisDialog::Subtract: return std::make_unique<TDataSubtractDlg>(window, parent);
    case AnalysisDialog::Add: return std::make_unique<TDataAddDlg>(window, parent);
    case AnalysisDialog::Multiply: return std::make_unique<TDataMultiplyDlg>(window, parent);
    case AnalysisDialog::Divide: return std::make_unique<TDataDivideDlg>(window, parent);
    case AnalysisDialog::Normalise: return std::make_unique<TDataNormaliseDlg>(window, parent);
    case AnalysisDialog::Append: return std::make_unique<TDataAppendDlg>(window, parent);
    case AnalysisDialog::Extract: return std::make_unique<TExtractDlg>(window, parent);
    case AnalysisDialog::DeleteScans: return std::make_unique<TDataScanDeleteDlg>(window, parent);
    case AnalysisDialog::InsertScans: return std::make_unique<TDataScanInsertDlg>(window, parent);
    case AnalysisDialog::PeakSearchSetUp: return std::make_unique<TPeakSearchParamsDlg>(window, parent);
    case AnalysisDialog::MicellarFit: return std::make_unique<TDataFitMicellarDlg>(window, parent);
    case AnalysisDialog::Slicing: return std::make_unique<TDataSlicingDlg>(window, parent);
    case AnalysisDialog::LifetimeAnisotropy: return std::make_unique<TDataLTAnisotropyDlg>(window, parent);
    case AnalysisDialog::ExAnisotropy: return std::make_unique<TDataExAnisotropyDlg>(window, parent);
    case AnalysisDialog::EmAnisotropy: return std::make_unique<TDataEmAnisotropyDlg>(window, parent);
    case AnalysisDialog::Correction:
        // The names are fetched when the dialog is made, so the provider must still be alive at
        // this call. Without one, four empty strings are passed.
        return std::make_unique<TDataDoCorrectionDlg>(
            window, parent, detectorNames_ ? detectorNames_->Names() : std::array<std::string, 4>{});
    case AnalysisDialog::AddCorrection:
    case AnalysisDialog::UpdateCorrection:
        // Both commands share one dialog class, so the flag is written on each path: after an
        // update has left it true, a following AddCorrection compares false and resets it.
        CorrectionUpdateMode = dialog == AnalysisDialog::UpdateCorrection;
        return std::make_unique<TDataCorrectionDlg>(window, parent);
    }
    // Reached for a value that matches no case; callers must test for null before using the
    // dialog.
    return nullptr;
}

} // namespace vexa
