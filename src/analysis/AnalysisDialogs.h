#pragma once
// The analysis dialogs as the plot windows open them: the exponential fits
// and the residual autocorrelation, each made for the window's container.
// The program installs one of these (vexa::installAnalysisDialogFactory).

#include "plots/PlotActions.h"

namespace vexa {

class AnalysisDialogs : public AnalysisDialogFactory {
public:
    std::unique_ptr<QDialog> CreateAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window,
                                                  QWidget* parent) override;
};

} // namespace vexa
