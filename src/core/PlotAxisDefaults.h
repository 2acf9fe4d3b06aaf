#pragma once
// The default axis titles of each plot kind, kept by the 2-D plot options
// (LoadPlot2dOptions). Every new measurement with a plot kind above 0 takes
// its x and y titles from here, so the implementation is asked once per
// constructed scan, also by the file reader: it should answer from memory.

#include <string>

namespace vexa {

struct AxisTitles {
    std::string xTitle;
    std::string yTitle;
};

class PlotAxisDefaults {
public:
    virtual ~PlotAxisDefaults() = default;
    // Titles of plot kind 1 to 9.
    virtual AxisTitles axisTitles(int plotKind) = 0;
};

// The caller keeps ownership; nullptr uninstalls. With nothing installed new
// measurements keep empty titles.
void installPlotAxisDefaults(PlotAxisDefaults* defaults);
PlotAxisDefaults* plotAxisDefaults();

} // namespace vexa
