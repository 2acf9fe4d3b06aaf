#include "Plot2DWindowFactory.h"

#include "PlotWindowHooks.h"
#include "TPlot2DDlg.h"

namespace vexa {

PlotWindow* Plot2DWindowFactory::CreatePlotWindow(PlotWindowKind, TMeasContainer& container,
                                                  const std::string& caption, bool live)
{
    auto* window = new TPlot2DDlg(container, caption, live);
    if (auto& show = plotWindowHooks().showWindow)
        show(window);
    else
        window->show();
    return window;
}

AxisTitles PlotOptionsAxisDefaults::axisTitles(int plotKind)
{
    if (generation_ != plotOptionsGeneration()) {
        LoadPlot2dOptions(options_);
        generation_ = plotOptionsGeneration();
    }
    const TMeasurmentDetails& d = options_.Kind(plotKind);
    return {d.XAxisLabel, d.YAxisLabel};
}

} // namespace vexa
