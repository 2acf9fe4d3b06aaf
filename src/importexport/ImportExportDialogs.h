#pragma once
// The export dialogs as the plot windows open them, each made for the
// window's container. The program installs one of these
// (vexa::installExportDialogFactory).

#include "plots/PlotActions.h"

namespace vexa {

class ImportExportDialogs : public ExportDialogFactory {
public:
    std::unique_ptr<QDialog> CreateExportDialog(ExportDialog dialog, TPlot2DDlg& window,
                                                QWidget* parent) override;
};

} // namespace vexa
