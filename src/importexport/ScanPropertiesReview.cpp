/*
 * Puts one scan at a time before the operator and keeps the plot window in step. The scan's
 * dynamic type picks the dialog, which gets the container, then the scan, and runs modally until
 * the scan is accepted or dropped. The follow-up call expects an accepted scan to be in the
 * container already, since it draws from there.
 */
#include "importexport/ScanPropertiesReview.h"

#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"
#include "plots/TPlot2DDlg.h"
#include "properties/TPropSpectralDlgs.h"
#include "properties/TPropTimeScanDlg.h"

namespace vexa {

namespace {

// Each byte becomes one character, so no byte value can make the conversion fail.
QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// The scan's property dialog, in edit mode: decays and excitation or
// emission spectra, the two kinds an ASCII import makes.
std::unique_ptr<TPropGeneralScanDlg> editDialog(TScan& scan, QWidget* parent)
{
    if (dynamic_cast<TTimeScan*>(&scan)) {
        auto dialog = std::make_unique<TPropTimeScanDecayDlg>(nullptr, parent);
        dialog->SetEditMode(true);
        return dialog;
    }
    if (dynamic_cast<TExEmSpectralScan*>(&scan)) {
        auto dialog = std::make_unique<TPropertiesExEmDlg>(nullptr, parent);
        dialog->SetEditMode(true);
        return dialog;
    }
    return nullptr;
}

} // namespace

bool ScanPropertiesReview::review(TScan& scan, TMeasContainer& container)
{
    std::unique_ptr<TPropGeneralScanDlg> dialog = editDialog(scan, parent_);
    // A scan of neither kind has no dialog and is accepted unseen.
    if (!dialog)
        return true;
    dialog->SetContainer(&container);
    dialog->SetScan(&scan);
    for (;;) {
        const int result = dialog->exec();
        if (result == 1)
            return true;
        // 4 runs the same dialog object again without asking; any result but 1 and 4 reaches the
        // question.
        if (result == 4)
            continue;
        const int answer = messageBox(QStringLiteral("Pressing \"Cancel\" will abort the importing of file ")
                                          + latin1(scan.GetDescription())
                                          + QStringLiteral("\nAre you sure you wish to cancel ?"),
                                      QStringLiteral("Confirmation of cancellation"), MsgIcon::Question,
                                      MsgButtons::YesNo);
        if (answer == MrYes)
            return false;
    }
}

void ScanPropertiesReview::joined(TMeasContainer& container, bool first)
{
    if (first) {
        container.CreatePlotWindow();
        return;
    }
    // The cast also gives null without a window, and then nothing is redrawn.
    if (auto* w = dynamic_cast<TPlot2DDlg*>(container.GetPlotWindow())) {
        w->ReloadTraces();
        w->Redraw();
        w->raise();
    }
}

} // namespace vexa
