#pragma once
// The analysis dialogs as the plot windows open them, each made for the
// window's container: so far the exponential fits, the micellar level-2 fit,
// the residual autocorrelation, the one-operand transforms, the combine
// family, extract, delete and insert, and the peak search set-up (nullptr
// for the others). The program installs one of these
// (vexa::installAnalysisDialogFactory).

#include "plots/PlotActions.h"

namespace vexa {

class AnalysisDialogs : public AnalysisDialogFactory {
public:
    std::unique_ptr<QDialog> CreateAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window,
                                                  QWidget* parent) override;
};

} // namespace vexa
