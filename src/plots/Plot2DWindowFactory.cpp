/*
 * Creates the plot window for a container and serves default axis titles from the stored plot
 * options, which are loaded again when the options generation has changed.
 */
#include "plots/Plot2DWindowFactory.h"

#include "plots/TPlot2FLifetimeDlg.h"
#include "plots/TPlot2dSpectralDlg.h"

namespace vexa {

PlotWindow* Plot2DWindowFactory::CreatePlotWindow(PlotWindowKind kind, TMeasContainer& container,
                                                  const std::string& caption, bool live)
{
    TPlot2DDlg* window;
    if (kind == PlotWindowKind::Spectral)
        window = new TPlot2dSpectralDlg(main_, container, live, caption);
    else
        window = new TPlot2FLifetimeDlg(main_, container, live, caption);
    window->ShowLampMenuItems();
    main_.ShowWindow(window);
    return window;
}

AxisTitles PlotOptionsAxisDefaults::axisTitles(int plotKind)
{
    // The test is for inequality, so several saves between two calls cost a single reload.
    if (generation_ != plotOptionsGeneration()) {
        LoadPlot2dOptions(options_);
        generation_ = plotOptionsGeneration();
    }
    const TMeasurmentDetails& d = options_.Kind(plotKind);
    return {d.XAxisLabel, d.YAxisLabel};
}

} // namespace vexa
