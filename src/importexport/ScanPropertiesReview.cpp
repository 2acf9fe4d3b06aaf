#include "importexport/ScanPropertiesReview.h"

#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"
#include "platform/UiService.h"
#include "plots/TPlot2DDlg.h"
#include "properties/TPropTimeScanDlg.h"

namespace vexa {

namespace {

QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

bool ScanPropertiesReview::review(TScan& scan, TMeasContainer& container)
{
    // The spectral scans' property dialog is not part of this build: a
    // spectrum joins as the file made it.
    if (!dynamic_cast<TTimeScan*>(&scan))
        return true;
    TPropTimeScanDecayDlg dialog(nullptr, parent_);
    dialog.SetContainer(&container);
    dialog.SetScan(&scan);
    dialog.SetEditMode(true);
    for (;;) {
        const int result = dialog.exec();
        if (result == 1)
            return true;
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
    if (auto* w = dynamic_cast<TPlot2DDlg*>(container.GetPlotWindow())) {
        w->ReloadTraces();
        w->Redraw();
        w->raise();
    }
}

} // namespace vexa
