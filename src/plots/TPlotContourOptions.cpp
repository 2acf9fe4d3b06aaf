/*
 * Sets up, loads, saves, copies and edits the record of contour plot settings with its list of
 * line styles. A new record starts from the defaults; loading replaces them with range-checked
 * registry values, and saving writes the same value names back. Lines marked Deleted stay in the
 * list until PurgeDeletedContourLines removes them and corrects the count. The Deleted mark is not
 * saved, so purge first or those lines return on the next load.
 */
#include "plots/TPlotContourOptions.h"

#include "plots/PlotRegistry.h"

#include <algorithm>

namespace vexa {

// Some colours occur more than once, so a colour does not identify its index.
const uint32_t kContourColourTable[kContourColourTableSize] = {
    0x0000FF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0xFF0000, 0x808000, 0xFF00FF, 0x808080, 0x800000,
    0x000080, 0x008000, 0x00FFFF, 0x808080, 0x800080, 0xC0C0C0, 0xFF0000, 0x0000FF, 0x008000,
    0x008080, 0x808000, 0x008080, 0x808080, 0xFF0000, 0x0000FF, 0x008000, 0x008080};

// Numbers up to 25 pass unchanged and larger ones wrap by 25, so 27 gives 2 and 50 gives 0. A
// negative n is passed through, so callers must not use one as an index.
int DefaultColourIndex(int n)
{
    return n <= 25 ? n : n % 25;
}

} // namespace vexa

namespace {

constexpr int kMaxFontNameLength = 50;

// A width out of range becomes 1 rather than the nearest limit.
int32_t validWidth(int32_t w)
{
    return w >= 1 && w <= vexa::kMaxContourLineWidth ? w : 1;
}

} // namespace

TPlotContourOptions::TPlotContourOptions()
{
    DefaultContourOptions(*this);
}

void DefaultContourOptions(TPlotContourOptions& o)
{
    o.FontName = "Arial";
    o.FontStyle = 1;
    o.FontColor = 0;
    o.Background = {0xFFFFFF, 1, 1, 0};
    o.Axis = {0x000000, 1, 1, 0};
    o.Grid = {0x808080, 1, 1, 0};
    o.ContourCount = vexa::kDefaultContourCount;
    // assign drops the old styles, so no earlier width or mark survives. The loop indexes the
    // colour table directly, so the default count must not exceed the table's size.
    o.ContourLines.assign(size_t(o.ContourCount), {});
    for (int k = 0; k < o.ContourCount; ++k)
        o.ContourLines[size_t(k)].Colour = vexa::kContourColourTable[k];
    o.ShowGrid = 0;
    o.ShowCursor = 1;
    o.Resolution = 1;
    o.LinLog = 1;
    o.Normalise = 0;
}

// ContourCount decides whether a saved record is used at all; the other values fall back one by
// one. Those fallbacks are not all the same as in DefaultContourOptions: a missing grid colour is
// 0 here and 0x808080 there.
void LoadContourOptions(TPlotContourOptions& o, const std::string& key)
{
    const vexa::PlotRegistryKey reg(key);
    const auto count = reg.readIntIfPresent("ContourCount");
    // A count of 0 would divide by zero when cross-sections pick their
    // colour, and a huge one would allocate without bound.
    if (!count || *count < 1 || *count > vexa::kMaxContourCount) {
        DefaultContourOptions(o);
        return;
    }
    o.FontName = reg.readString("FontName", "Arial").substr(0, kMaxFontNameLength);
    o.FontColor = uint32_t(reg.readInt("FontColor", 0));
    // A missing or empty value leaves the style the record already had.
    if (auto style = reg.readBinaryIfPresent("FontStyle"); style && !style->empty())
        o.FontStyle = uint8_t((*style)[0]);
    o.ContourCount = *count;
    o.Background = {uint32_t(reg.readInt("BackgroundColour", 0xFFFFFF)), 0, 1, 0};
    o.Axis = {uint32_t(reg.readInt("AxisColour", 0)), validWidth(reg.readInt("AxisWidth", 1)), 1, 0};
    o.Grid = {uint32_t(reg.readInt("GridColour", 0)), validWidth(reg.readInt("GridWidth", 1)), 1, 0};
    o.ContourLines.assign(size_t(o.ContourCount), {});
    for (int k = 0; k < o.ContourCount; ++k) {
        // Registry names count from 1, so index 0 is read from "ContourColour1".
        const std::string num = std::to_string(k + 1);
        auto& line = o.ContourLines[size_t(k)];
        line.Colour = uint32_t(reg.readInt("ContourColour" + num, 0));
        line.Width = validWidth(reg.readInt("ContourWidth" + num, 1));
        line.Visible = reg.readBool("ContourVisible" + num, true) ? 1 : 0;
        line.Deleted = 0;
    }
    o.LinLog = reg.readInt("LinLog", 1) == 2 ? 2 : 1;
    // Resolution 0 would divide by zero in the binning.
    o.Resolution = std::clamp(reg.readInt("Resolution", 1), 1, vexa::kMaxContourResolution);
    o.ShowGrid = reg.readBool("ShowGrid", false);
    o.ShowCursor = reg.readBool("ShowCursor", false);
    o.Normalise = reg.readBool("Normalise", false);
    o.ScaleFromZero = reg.readBool("ScaleFromZero", false);
}

void SaveContourOptions(const TPlotContourOptions& o)
{
    const vexa::PlotRegistryKey reg(vexa::kContourOptionsKey);
    reg.writeString("FontName", o.FontName.substr(0, kMaxFontNameLength));
    reg.writeInt("FontColor", int32_t(o.FontColor));
    reg.writeBinary("FontStyle", std::string(1, char(o.FontStyle)));
    reg.writeInt("ContourCount", o.ContourCount);
    reg.writeInt("BackgroundColour", int32_t(o.Background.Colour));
    reg.writeInt("AxisColour", int32_t(o.Axis.Colour));
    reg.writeInt("AxisWidth", o.Axis.Width);
    reg.writeInt("GridColour", int32_t(o.Grid.Colour));
    reg.writeInt("GridWidth", o.Grid.Width);
    // Both limits matter: the list may be shorter than the count, and reading past its end would
    // be undefined.
    for (int k = 0; k < o.ContourCount && k < int(o.ContourLines.size()); ++k) {
        const std::string num = std::to_string(k + 1);
        const auto& line = o.ContourLines[size_t(k)];
        reg.writeInt("ContourColour" + num, int32_t(line.Colour));
        reg.writeInt("ContourWidth" + num, line.Width);
        reg.writeBool("ContourVisible" + num, line.Visible != 0);
    }
    reg.writeInt("LinLog", o.LinLog);
    reg.writeInt("Resolution", o.Resolution);
    reg.writeBool("ShowGrid", o.ShowGrid != 0);
    reg.writeBool("ShowCursor", o.ShowCursor != 0);
    reg.writeBool("Normalise", o.Normalise != 0);
    reg.writeBool("ScaleFromZero", o.ScaleFromZero != 0);
}

void CopyContourOptions(const TPlotContourOptions& source, TPlotContourOptions& dest)
{
    dest = source;
    // The copy's list is cut or padded to the count, and marks for deletion are not carried over.
    // The max keeps a negative count from turning into a huge size.
    dest.ContourLines.resize(size_t(std::max(0, source.ContourCount)));
    for (auto& line : dest.ContourLines)
        line.Deleted = 0;
}

// Wraps line numbers round the available styles: with 8 contours, 10 gives 2. The early return
// avoids a modulo by zero, but its 0 is no valid index into an empty list.
int ContourEntryIndex(int n, const TPlotContourOptions& o)
{
    if (o.ContourCount < 1)
        return 0;
    return n < o.ContourCount ? n : n % o.ContourCount;
}

// The list keeps its length, so the last style drops out: inserting X at 1 into A, B, C, D gives
// A, X, B, C. A position equal to the size is refused, so this cannot append.
void InsertContourLine(TPlotContourOptions& o, int position, const TContourLineStyle& style)
{
    auto& lines = o.ContourLines;
    if (position < 0 || position >= int(lines.size()))
        return;
    // Moving from the back is needed because the ranges overlap; going forwards would overwrite
    // styles not yet moved.
    std::move_backward(lines.begin() + position, lines.end() - 1, lines.end());
    lines[size_t(position)] = style;
}

void PurgeDeletedContourLines(TPlotContourOptions& o)
{
    std::erase_if(o.ContourLines, [](const TContourLineStyle& l) { return l.Deleted != 0; });
    // The count can become 0 here; if saved like that, the next load falls back to the defaults.
    o.ContourCount = int32_t(o.ContourLines.size());
}

// NaN fails the comparison and is skipped. An empty or all-NaN list returns the starting value,
// which callers must not take for data.
float MaxOfArray(const std::vector<float>& values)
{
    float m = -2147483646.0f;
    for (float v : values)
        if (v > m)
            m = v;
    return m;
}

float MinOfArray(const std::vector<float>& values)
{
    float m = 2147483647.0f;
    for (float v : values)
        if (v < m)
            m = v;
    return m;
}

// Built with the defaults on the first call; the registry is not read here. Callers get a
// reference, so a change through it is seen by all of them.
TPlotContourOptions& globalContourOptions()
{
    static TPlotContourOptions options;
    return options;
}
