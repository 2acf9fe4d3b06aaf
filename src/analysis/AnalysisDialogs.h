#pragma once
// The analysis dialogs as the plot windows open them, each made for the
// window's container. The program installs one of these
// (vexa::installAnalysisDialogFactory).
//
// The two correction commands set vexa::CorrectionUpdateMode (add: false,
// update: true) before they make the correction dialog.

#include "plots/PlotActions.h"

namespace vexa {

class EmissionDetectorNames;

class AnalysisDialogs : public AnalysisDialogFactory {
public:
    std::unique_ptr<QDialog> CreateAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window,
                                                  QWidget* parent) override;
    // Where the manual correction takes its detector names from (nullptr:
    // none are named); the caller keeps it alive while it is set.
    void SetDetectorNames(const EmissionDetectorNames* names) { detectorNames_ = names; }

private:
    const EmissionDetectorNames* detectorNames_ = nullptr;
};

} // namespace vexa
