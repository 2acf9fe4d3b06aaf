// The installed services of the model (plot windows, axis defaults).
#include "PlotAxisDefaults.h"
#include "PlotWindow.h"

#include "Exceptions.h"

namespace vexa {

namespace {
PlotWindowFactory* g_factory = nullptr;
PlotAxisDefaults* g_axisDefaults = nullptr;
}

void installPlotWindowFactory(PlotWindowFactory* factory)
{
    g_factory = factory;
}

PlotWindowFactory& plotWindowFactory()
{
    if (!g_factory)
        throw Exception("No plot window service is installed");
    return *g_factory;
}

void installPlotAxisDefaults(PlotAxisDefaults* defaults)
{
    g_axisDefaults = defaults;
}

PlotAxisDefaults* plotAxisDefaults()
{
    return g_axisDefaults;
}

} // namespace vexa
