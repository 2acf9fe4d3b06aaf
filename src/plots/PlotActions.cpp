/*
 * Forwards a plot window's commands to the dialog factories and the peak search installed for the
 * program. Each show function returns 0 without a factory; otherwise it has the dialog made under
 * dialogParent() and passes it to showModal.
 */
#include "plots/PlotActions.h"

#include "core/TMeasContainer.h"
#include "platform/UiService.h"

#include <QDialog>

namespace vexa {

namespace {

// Not owned: nothing here deletes them, and a later install simply replaces the pointer.
AnalysisDialogFactory* installedAnalysisDialogs = nullptr;
PropertyDialogFactory* installedPropertyDialogs = nullptr;
ExportDialogFactory* installedExportDialogs = nullptr;
PeakSearch* installedPeakSearch = nullptr;

// The reference is bound to the caller's temporary, which lives to the end of the return
// expression, so the dialog is freed after exec has ended and its result is known.
int showModal(const std::unique_ptr<QDialog>& dialog)
{
    if (!dialog)
        return 0;
    // Any ending other than Accepted, such as closing the dialog, counts as Cancel.
    return dialog->exec() == QDialog::Accepted ? MrOk : MrCancel;
}

} // namespace

void installAnalysisDialogFactory(AnalysisDialogFactory* factory)
{
    installedAnalysisDialogs = factory;
}

void installPropertyDialogFactory(PropertyDialogFactory* factory)
{
    installedPropertyDialogs = factory;
}

void installExportDialogFactory(ExportDialogFactory* factory)
{
    installedExportDialogs = factory;
}

void installPeakSearch(PeakSearch* search)
{
    installedPeakSearch = search;
}

AnalysisDialogFactory* analysisDialogFactory()
{
    return installedAnalysisDialogs;
}

int showAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window)
{
    if (!installedAnalysisDialogs)
        return 0;
    return showModal(installedAnalysisDialogs->CreateAnalysisDialog(dialog, window, dialogParent()));
}

int showPropertyDialog(PropertyDialog dialog, TPlot2DDlg& window)
{
    if (!installedPropertyDialogs)
        return 0;
    return showModal(installedPropertyDialogs->CreatePropertyDialog(dialog, window, dialogParent()));
}

int showExportDialog(ExportDialog dialog, TPlot2DDlg& window)
{
    if (!installedExportDialogs)
        return 0;
    return showModal(installedExportDialogs->CreateExportDialog(dialog, window, dialogParent()));
}

void findPeaks(TPlot2DDlg& window)
{
    if (installedPeakSearch)
        installedPeakSearch->FindPeaks(window);
}

bool isMapContainer(const TMeasContainer& container)
{
    switch (container.GetTypeCode()) {
    case 1300:
    case 1400:
    case 1501:
    case 1502:
        return true;
    default:
        return false;
    }
}

} // namespace vexa
