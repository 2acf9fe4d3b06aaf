// The installed services of the model (plot windows, axis defaults, run
// services, window options).
#include "core/DecayPlot.h"
#include "core/ModelOptions.h"
#include "core/PlotAxisDefaults.h"
#include "core/PlotWindow.h"
#include "core/ScanRun.h"
#include "core/TMeasContainer.h"
#include "core/TSingleMeas.h"

#include "platform/Exceptions.h"

namespace vexa {

namespace {
// Plain pointers that own nothing: an installed object must outlive its use here, or be
// uninstalled with nullptr before it is destroyed.
PlotWindowFactory* g_factory = nullptr;
PlotAxisDefaults* g_axisDefaults = nullptr;
RunInstrument* g_runInstrument = nullptr;
RunWindow* g_runWindow = nullptr;
const ModelOptions* g_options = nullptr;
}

void installModelOptions(const ModelOptions* options)
{
    g_options = options;
}

MapConversionOptions mapConversionOptions()
{
    // The installed object is asked on each call and nothing is cached, so a changed option counts
    // from the next call on.
    return g_options ? g_options->MapConversion() : MapConversionOptions{};
}

bool correctOldFilesOnOpen()
{
    return !g_options || g_options->CorrectOldFilesOnOpen();
}

void installPlotWindowFactory(PlotWindowFactory* factory)
{
    g_factory = factory;
}

PlotWindowFactory& plotWindowFactory()
{
    // Unlike the options, a window factory has no default to fall back on, so a missing one raises
    // instead of returning a null reference.
    if (!g_factory)
        throw Exception("No plot window service is installed");
    return *g_factory;
}

int TraceOf(const TSingleMeas& scan)
{
    // Scans are matched by address, so an equal copy is not found. A scan without a container
    // skips the loop and gives -1.
    const TMeasContainer* container = scan.GetContainer();
    for (int i = 0; container && i < container->ScanCount(); ++i)
        if (&container->GetScan(i) == &scan)
            return i;
    return -1;
}

void installPlotAxisDefaults(PlotAxisDefaults* defaults)
{
    g_axisDefaults = defaults;
}

PlotAxisDefaults* plotAxisDefaults()
{
    // May be nullptr, which callers must check; the run services below raise instead.
    return g_axisDefaults;
}

void installRunInstrument(RunInstrument* instrument)
{
    g_runInstrument = instrument;
}

void installRunWindow(RunWindow* window)
{
    g_runWindow = window;
}

RunInstrument& runInstrument()
{
    if (!g_runInstrument)
        throw Exception("No instrument service is installed for scan runs");
    return *g_runInstrument;
}

RunWindow& runWindow()
{
    if (!g_runWindow)
        throw Exception("No main-window service is installed for scan runs");
    return *g_runWindow;
}

} // namespace vexa
