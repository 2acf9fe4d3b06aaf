#include "plots/PlotActions.h"

#include "core/TMeasContainer.h"
#include "platform/UiService.h"

#include <QDialog>

#include <map>

namespace vexa {

namespace {

AnalysisDialogFactory* installedAnalysisDialogs = nullptr;

std::map<std::string, PlotAction>& actions()
{
    static std::map<std::string, PlotAction> table;
    return table;
}

} // namespace

void registerPlotAction(const std::string& name, PlotAction handler)
{
    if (handler)
        actions()[name] = std::move(handler);
    else
        actions().erase(name);
}

bool hasPlotAction(const std::string& name)
{
    return actions().count(name) != 0;
}

int runPlotAction(const std::string& name, TPlot2DDlg& window)
{
    const auto it = actions().find(name);
    if (it == actions().end())
        return 0;
    // A copy, so that a handler may replace its own entry.
    const PlotAction handler = it->second;
    return handler(window);
}

void installAnalysisDialogFactory(AnalysisDialogFactory* factory)
{
    installedAnalysisDialogs = factory;
}

AnalysisDialogFactory* analysisDialogFactory()
{
    return installedAnalysisDialogs;
}

int showAnalysisDialog(AnalysisDialog dialog, TPlot2DDlg& window)
{
    if (!installedAnalysisDialogs)
        return 0;
    const std::unique_ptr<QDialog> d =
        installedAnalysisDialogs->CreateAnalysisDialog(dialog, window, dialogParent());
    if (!d)
        return 0;
    return d->exec() == QDialog::Accepted ? MrOk : MrCancel;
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
