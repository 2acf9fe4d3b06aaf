#pragma once
// "Export Vug File": the extract dialog's browser of the open plot windows
// and their scans (it opens on the scans of the window it was opened from,
// a one-decay window's too; Up lists every window, where a one-decay
// window's row is its decay and can be exported as well); OK writes each
// selected time scan as a Vug file under a name confirmed in the save
// dialog (proposed by MakeExportFileName from its description) and refuses
// the container row and every other scan kind with a warning.

#include "analysis/TExtractDlg.h"

class TExportVugDlg : public TExtractDlg {
    Q_OBJECT
public:
    // The window must outlive the dialog.
    explicit TExportVugDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // Exports the selected scans in list order; true: the dialog closes
    // (with nothing selected nothing happens and it stays open).
    bool OKBtnClick(bool fromOk) override;
    void SpeedButtonBackUpClick() override;

protected:
    void showEvent(QShowEvent* event) override;
};
