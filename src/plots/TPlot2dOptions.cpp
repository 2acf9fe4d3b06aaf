/*
 * Holds the default look of the plots and moves a TPlot2dOptions to and from the registry. The
 * constructor fills the settings of each plot kind from the tables, and loading starts from such a
 * fresh object, so a value absent from the registry keeps its default. Saving also raises a
 * generation counter, which holders of cached options can compare with the one they last saw.
 */
#include "plots/TPlot2dOptions.h"

#include "plots/PlotRegistry.h"

namespace vexa {

namespace {
// Packs red into the lowest byte: rgb(255, 0, 0) is 255, and rgb(0, 0, 255) is 16711680.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}
} // namespace

// Runs parallel to kColourEntryNames: background, grid and axes come first, then the plots, so the
// two tables must keep the same order.
const std::array<uint32_t, kColourEntries> kDefaultColours = {
    rgb(255, 255, 255), rgb(192, 192, 192), rgb(0, 0, 0),
    rgb(128, 128, 128), rgb(0, 0, 255), rgb(255, 0, 0), rgb(0, 128, 0), rgb(128, 128, 0),
    rgb(0, 128, 128), rgb(255, 0, 255), rgb(128, 128, 128), rgb(0, 0, 128), rgb(128, 0, 0),
    rgb(0, 255, 0), rgb(255, 255, 0), rgb(0, 255, 255), rgb(128, 0, 128), rgb(192, 192, 192)};

const std::array<const char*, kColourEntries> kColourEntryNames = {
    "Background", "Grid", "Axes & Labels", "Plot 1", "Plot 2", "Plot 3", "Plot 4", "Plot 5",
    "Plot 6", "Plot 7", "Plot 8", "Plot 9", "Plot 10", "Plot 11", "Plot 12", "Plot 13",
    "Plot 14", "Plot 15"};

const std::array<const char*, 8> kLineStyleNames = {
    "Line, Solid", "Line, Dot", "Line, Dash", "Line, DashDot", "Line, DashDotDot",
    "Points, Dot", "Points, Star", "Points, Cross"};

// This table and the four after it share one index, the plot kind minus 1. A new kind needs an
// entry at the same position in each of them.
const std::array<const char*, kPlotKinds> kDefaultXLabels = {
    "Wavelength", "Time", "Time", "Wavelength", "Time", "Time", "Time", "Temperature", "Time"};
const std::array<const char*, kPlotKinds> kDefaultYLabels = {
    "Counts", "Counts", "Counts", "Anisotropy", "Counts", "Anisotropy", "Anisotropy", "Counts",
    "Residuals"};
const std::array<uint8_t, kPlotKinds> kDefaultYScales = {0, 1, 0, 0, 1, 0, 0, 0, 0};
// Wavelength (3) for the spectral kinds and temperature (2) for the
// temperature kind: a time code there would label a 300 to 700 nm spectrum
// 0 to 400 from the left edge until the operator saved the options once.
const std::array<uint8_t, kPlotKinds> kDefaultXScales = {3, 0, 0, 3, 0, 0, 0, 2, 0};
const std::array<const char*, kPlotKinds> kPlotKindCaptions = {
    "Spectral", "Lifetime", "Kinetic", "Spectral Aniso", "Fit - Plots", "Time Resolved Aniso",
    "T-R Aniso Fit Plots", "Temperature", "Residuals"};

namespace {
// Lives in memory only and starts at 0 in each process; its value matters just for being different
// from an earlier reading.
int g_optionsGeneration = 0;
} // namespace

// Bumped by every save of the defaults, so that cached copies reload.
int plotOptionsGeneration()
{
    return g_optionsGeneration;
}

void bumpPlotOptionsGeneration()
{
    ++g_optionsGeneration;
}

std::array<TColourEntry, kColourEntries> defaultColourEntries()
{
    std::array<TColourEntry, kColourEntries> entries;
    for (int n = 0; n < kColourEntries; ++n)
        entries[n] = {kDefaultColours[n], 0, 1};
    return entries;
}

} // namespace vexa

TPlot2dOptions::TPlot2dOptions()
{
    for (int k = 0; k < vexa::kPlotKinds; ++k) {
        Kinds[k].XAxisLabel = vexa::kDefaultXLabels[k];
        Kinds[k].YAxisLabel = vexa::kDefaultYLabels[k];
        Kinds[k].YScale = vexa::kDefaultYScales[k];
        Kinds[k].XScale = vexa::kDefaultXScales[k];
    }
}

// Kinds are numbered from 1, so Kind(2) is Kinds[1], the lifetime settings. A number outside the
// range, such as 0, yields the shared OtherKind instead of reading past the array, and what is
// written through that reference stays there.
TMeasurmentDetails& TPlot2dOptions::Kind(int plotKind)
{
    return plotKind >= 1 && plotKind <= vexa::kPlotKinds ? Kinds[plotKind - 1] : OtherKind;
}

const TMeasurmentDetails& TPlot2dOptions::Kind(int plotKind) const
{
    return plotKind >= 1 && plotKind <= vexa::kPlotKinds ? Kinds[plotKind - 1] : OtherKind;
}

void LoadPlot2dOptions(TPlot2dOptions& o)
{
    // OtherKind has no registry values, so it is carried over the reset; otherwise each load would
    // discard it.
    const TMeasurmentDetails other = o.OtherKind;
    o = TPlot2dOptions();
    o.OtherKind = other;
    const vexa::PlotRegistryKey reg(vexa::kPlotOptionsKey);
    o.DrawGrid = reg.readBool("DrawGrid", true);
    o.ShowCursor = reg.readBool("ShowCursor", false);
    o.ShowPeaks = reg.readBool("ShowPeaks", false);
    o.FontName = reg.readString("PlotFont", "Arial").substr(0, vexa::kMaxFontName);
    // The style is stored as binary data of which the first byte counts; if it is missing or
    // empty, the default stays.
    if (auto style = reg.readBinaryIfPresent("PlotFontStyle"); style && !style->empty())
        o.FontStyle = static_cast<uint8_t>((*style)[0]);
    // Registry names count from 1 while the array counts from 0: PlotColour1 belongs to
    // Colours[0]. Each of the three values is optional by itself, so a partly stored entry keeps
    // defaults for the rest.
    for (int n = 1; n <= vexa::kColourEntries; ++n) {
        TColourEntry& e = o.Colours[n - 1];
        const std::string num = std::to_string(n);
        if (auto v = reg.readIntIfPresent("PlotColour" + num))
            e.Colour = static_cast<uint32_t>(*v);
        if (auto v = reg.readIntIfPresent("LineStyle" + num))
            e.LineStyle = static_cast<uint8_t>(*v);
        if (auto v = reg.readIntIfPresent("LineWidth" + num))
            e.LineWidth = *v;
    }
    for (int k = 1; k <= vexa::kPlotKinds; ++k) {
        TMeasurmentDetails& d = o.Kind(k);
        const std::string num = std::to_string(k);
        if (auto v = reg.readIntIfPresent("XScale" + num))
            d.XScale = static_cast<uint8_t>(*v);
        if (auto v = reg.readIntIfPresent("YScale" + num))
            d.YScale = static_cast<uint8_t>(*v);
        if (auto v = reg.readStringIfPresent("XAxisLabel" + num))
            d.XAxisLabel = *v;
        if (auto v = reg.readStringIfPresent("YAxisLabel" + num))
            d.YAxisLabel = *v;
        // Unlike the values above, this one is assigned on every load, and is true when nothing is
        // stored.
        d.ScaleFromZero = reg.readBool("ScaleFromZero" + num, true);
    }
}

void SavePlot2dOptions(const TPlot2dOptions& o)
{
    vexa::bumpPlotOptionsGeneration();
    const vexa::PlotRegistryKey reg(vexa::kPlotOptionsKey);
    reg.writeBool("DrawGrid", o.DrawGrid);
    reg.writeBool("ShowCursor", o.ShowCursor);
    reg.writeBool("ShowPeaks", o.ShowPeaks);
    // Cut to the same length as on loading, so a saved name reads back unchanged.
    reg.writeString("PlotFont", o.FontName.substr(0, vexa::kMaxFontName));
    reg.writeBinary("PlotFontStyle", std::string(1, static_cast<char>(o.FontStyle)));
    vexa::writeColourEntries(reg, o.Colours);
    // The value names must match those read by LoadPlot2dOptions, with the same numbering from 1.
    // OtherKind is not written.
    for (int k = 1; k <= vexa::kPlotKinds; ++k) {
        const TMeasurmentDetails& d = o.Kind(k);
        const std::string num = std::to_string(k);
        reg.writeInt("XScale" + num, d.XScale);
        reg.writeInt("YScale" + num, d.YScale);
        reg.writeString("XAxisLabel" + num, d.XAxisLabel);
        reg.writeString("YAxisLabel" + num, d.YAxisLabel);
        reg.writeBool("ScaleFromZero" + num, d.ScaleFromZero);
    }
}
