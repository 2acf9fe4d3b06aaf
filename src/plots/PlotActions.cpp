#include "plots/PlotActions.h"

#include "core/TMeasContainer.h"

#include <map>

namespace vexa {

namespace {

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
