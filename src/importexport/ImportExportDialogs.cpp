/*
 * Turns an export dialog kind into a new dialog that the caller owns, handing over either the
 * window's container or the window itself.
 */
#include "importexport/ImportExportDialogs.h"

#include "importexport/TExportOptionDlg.h"
#include "importexport/TExportVugDlg.h"
#include "plots/TPlot2DDlg.h"

namespace vexa {

std::unique_ptr<QDialog> ImportExportDialogs::CreateExportDialog(ExportDialog dialog, TPlot2DDlg& window,
                                                                 QWidget* parent)
{
    switch (dialog) {
    case ExportDialog::AsciiOptions: return std::make_unique<TExportOptionDlg>(window.container(), parent);
    case ExportDialog::Vug: return std::make_unique<TExportVugDlg>(window, parent);
    }
    // A value that matches neither case gives null.
    return nullptr;
}

} // namespace vexa
