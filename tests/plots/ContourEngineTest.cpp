// The contour view's engine without a window: options in the registry,
// CONREC tracing, binning, levels, ticks and zoom.
#include "ContourFixture.h"

#include "platform/Registry.h"
#include "plots/ContourMapModel.h"
#include "plots/TContourList.h"
#include "plots/TPlotContourOptions.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <map>
#include <numeric>
#include <set>

using namespace vexa;

namespace {

const std::string kKey = kContourOptionsKey;

void putInt(const std::string& name, int32_t v)
{
    Registry::instance().writeDWord(Hive::CurrentUser, kKey, name, uint32_t(v));
}

// The map pane of the fixture tests: 800 x 600 pixels.
const PaneRect kMap{40, 30, 840, 630};

ContourMapInput eemInput(const test::EemMap& m)
{
    return {m.pointers(), float(m.emStart), float(m.emEnd), m.exStart, m.exEnd, 1};
}

TPlotData trace(std::vector<float> values, float start = 0)
{
    TPlotData t;
    t.Count = int32_t(values.size());
    t.Data = std::move(values);
    t.Step = 1;
    t.XStart = start;
    t.XEnd = start + float(t.Count - 1);
    return t;
}

// A grid cell that no trace measured.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

} // namespace

// ---------------------------------------------------------------- options

TEST(ContourOptions, DefaultsFollowTheColourTable)
{
    TPlotContourOptions o;
    ASSERT_EQ(o.ContourCount, 25);
    ASSERT_EQ(o.ContourLines.size(), 25u);
    const uint32_t expected[] = {0x0000FF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0xFF0000, 0x808000, 0xFF00FF,
                                 0x808080, 0x800000, 0x000080, 0x008000, 0x00FFFF, 0x808080, 0x800080,
                                 0xC0C0C0, 0xFF0000, 0x0000FF, 0x008000, 0x008080, 0x808000, 0x008080,
                                 0x808080, 0xFF0000, 0x0000FF, 0x008000};
    for (int k = 0; k < 25; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(o.ContourLines[size_t(k)].Colour, expected[k]);
        EXPECT_EQ(o.ContourLines[size_t(k)].Width, 1);
        EXPECT_EQ(o.ContourLines[size_t(k)].Visible, 1);
    }
    EXPECT_EQ(o.Grid.Colour, 0x808080u);
    EXPECT_EQ(o.FontStyle, 1);
    EXPECT_EQ(o.ShowCursor, 1);
    EXPECT_EQ(o.LinLog, 1);
    // Entry 26 of an "Add" to 25 entries takes table index 26 mod 25: lime.
    EXPECT_EQ(kContourColourTable[DefaultColourIndex(26)], 0x00FF00u);
    EXPECT_EQ(DefaultColourIndex(25), 25);
}

TEST(ContourOptions, MissingCountGivesDefaultsAndKeepsScaleFromZero)
{
    TPlotContourOptions o;
    o.ContourCount = 3;
    o.ContourLines.resize(3);
    o.Resolution = 9;
    o.ScaleFromZero = 1;
    putInt("Resolution", 4);  // ignored without a count
    LoadContourOptions(o);
    EXPECT_EQ(o.ContourCount, 25);
    EXPECT_EQ(o.ContourLines.size(), 25u);
    EXPECT_EQ(o.Resolution, 1);
    EXPECT_EQ(o.ScaleFromZero, 1);
}

TEST(ContourOptions, CountWithOnlyTheFirstColourReadsDefaultsForTheRest)
{
    putInt("ContourCount", 3);
    putInt("ContourColour1", 0x123456);
    TPlotContourOptions o;
    LoadContourOptions(o);
    ASSERT_EQ(o.ContourCount, 3);
    ASSERT_EQ(o.ContourLines.size(), 3u);
    EXPECT_EQ(o.ContourLines[0].Colour, 0x123456u);
    for (int k : {1, 2}) {
        EXPECT_EQ(o.ContourLines[size_t(k)].Colour, 0u);
        EXPECT_EQ(o.ContourLines[size_t(k)].Width, 1);
        EXPECT_EQ(o.ContourLines[size_t(k)].Visible, 1);
    }
    // The read defaults, not the record's defaults.
    EXPECT_EQ(o.Grid.Colour, 0u);
    EXPECT_EQ(o.ShowCursor, 0);
    EXPECT_EQ(o.Background.Width, 0);
}

TEST(ContourOptions, StoredValuesAreValidated)
{
    struct Case {
        const char* name;
        int32_t stored;
        int32_t count, resolution, linLog, axisWidth, contourWidth;
    };
    // count: a count outside 1..1000 gives the 25 defaults.
    const Case cases[] = {
        {"ContourCount", 0, 25, 1, 1, 1, 1},       {"ContourCount", -4, 25, 1, 1, 1, 1},
        {"ContourCount", 1001, 25, 1, 1, 1, 1},    {"ContourCount", 1000, 1000, 1, 1, 1, 1},
        {"Resolution", 0, 2, 1, 1, 1, 1},          {"Resolution", -3, 2, 1, 1, 1, 1},
        {"Resolution", 18, 2, 17, 1, 1, 1},        {"Resolution", 16, 2, 16, 1, 1, 1},
        {"LinLog", 0, 2, 1, 1, 1, 1},              {"LinLog", 3, 2, 1, 1, 1, 1},
        {"LinLog", 2, 2, 1, 2, 1, 1},              {"AxisWidth", 0, 2, 1, 1, 1, 1},
        {"AxisWidth", 11, 2, 1, 1, 1, 1},          {"AxisWidth", 10, 2, 1, 1, 10, 1},
        {"ContourWidth1", 11, 2, 1, 1, 1, 1},      {"ContourWidth1", 7, 2, 1, 1, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.stored));
        Registry::instance().deleteKey(Hive::CurrentUser, kKey);
        putInt("ContourCount", 2);
        putInt(c.name, c.stored);
        TPlotContourOptions o;
        LoadContourOptions(o);
        EXPECT_EQ(o.ContourCount, c.count);
        EXPECT_EQ(int(o.ContourLines.size()), c.count);
        if (c.count != 2)
            continue;
        EXPECT_EQ(o.Resolution, c.resolution);
        EXPECT_EQ(o.LinLog, c.linLog);
        EXPECT_EQ(o.Axis.Width, c.axisWidth);
        EXPECT_EQ(o.ContourLines[0].Width, c.contourWidth);
    }
}

TEST(ContourOptions, SaveAndLoadRoundTrip)
{
    TPlotContourOptions o;
    o.FontName = std::string(60, 'F');
    o.FontStyle = 6;
    o.FontColor = 0x0A0B0C;
    o.Background.Colour = 0x111111;
    o.Axis = {0x222222, 3, 1, 0};
    o.Grid = {0x333333, 2, 1, 0};
    o.ContourCount = 4;
    o.ContourLines = {{1, 1, 1, 0}, {2, 2, 0, 0}, {3, 3, 1, 0}, {4, 10, 0, 0}};
    o.ShowGrid = 1;
    o.ShowCursor = 0;
    o.ScaleFromZero = 1;
    o.Resolution = 5;
    o.LinLog = 2;
    o.Normalise = 1;
    SaveContourOptions(o);
    EXPECT_EQ(Registry::instance().readValue(Hive::CurrentUser, kKey, "FontStyle")->data, std::string(1, '\x06'));

    TPlotContourOptions back;
    LoadContourOptions(back);
    auto expected = o;
    expected.FontName.resize(50);
    expected.Background.Width = 0;  // never stored; the view uses width 0
    EXPECT_EQ(back, expected);
}

TEST(ContourOptions, EntryEditing)
{
    TPlotContourOptions o;
    // Cross-section n takes entry n, wrapped by the count.
    EXPECT_EQ(ContourEntryIndex(0, o), 0);
    EXPECT_EQ(ContourEntryIndex(24, o), 24);
    EXPECT_EQ(ContourEntryIndex(25, o), 0);
    EXPECT_EQ(ContourEntryIndex(51, o), 1);

    o.ContourCount = 3;
    o.ContourLines = {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}};
    o.ContourLines.push_back({});  // the array already counts the new entry
    o.ContourCount = 4;
    InsertContourLine(o, 1, {9, 2, 0, 0});
    std::vector<uint32_t> colours;
    for (const auto& l : o.ContourLines)
        colours.push_back(l.Colour);
    EXPECT_EQ(colours, (std::vector<uint32_t>{1, 9, 2, 3}));

    o.ContourLines[0].Deleted = 1;
    o.ContourLines[2].Deleted = 1;
    PurgeDeletedContourLines(o);
    EXPECT_EQ(o.ContourCount, 2);
    ASSERT_EQ(o.ContourLines.size(), 2u);
    EXPECT_EQ(o.ContourLines[0].Colour, 9u);
    EXPECT_EQ(o.ContourLines[1].Colour, 3u);

    o.ContourLines[1].Deleted = 1;
    TPlotContourOptions copy;
    CopyContourOptions(o, copy);
    EXPECT_EQ(copy.ContourLines[1].Deleted, 0);
    EXPECT_EQ(copy.ContourLines[1].Colour, 3u);

    EXPECT_EQ(MaxOfArray({}), -2147483646.0f);
    EXPECT_EQ(MinOfArray({}), 2147483647.0f);
    EXPECT_EQ(MaxOfArray({-5, 3, 2}), 3.0f);
    EXPECT_EQ(MinOfArray({-5, 3, 2}), -5.0f);
}

// ---------------------------------------------------------------- tracing

namespace {

TPlotContourOptions optionsWithLevels(int n)
{
    TPlotContourOptions o;
    o.ContourCount = n;
    o.ContourLines.resize(size_t(n));
    return o;
}

} // namespace

TEST(ContourTracing, FlatGridGivesEveryCellItsFourEdges)
{
    const TPointArray d(3, TDoubleArray(3, 7.0f));
    const TDoubleArray x{10, 20, 30}, y{5, 15, 25};
    TContourList list;
    EXPECT_EQ(TraceContours(d, {7.0}, x, optionsWithLevels(1), 1, 2, 2, list, y), 16);
    std::multiset<std::pair<std::pair<double, double>, std::pair<double, double>>> edges;
    for (const auto& c : list) {
        auto a = std::make_pair(c.x1, c.y1), b = std::make_pair(c.x2, c.y2);
        edges.insert({std::min(a, b), std::max(a, b)});
        // An outer cell edge: horizontal or vertical, one grid step long.
        EXPECT_TRUE((c.x1 == c.x2 && std::fabs(c.y1 - c.y2) == 10) ||
                    (c.y1 == c.y2 && std::fabs(c.x1 - c.x2) == 10));
    }
    // Inner edges are shared by two cells, outer edges belong to one.
    EXPECT_EQ(edges.count({{20, 5}, {20, 15}}), 2u);
    EXPECT_EQ(edges.count({{10, 5}, {20, 5}}), 1u);
}

TEST(ContourTracing, EdgeCases)
{
    // A single peak cell: the minimum level touches three corners.
    const TPointArray d{{0, 0}, {0, 4}};
    const TDoubleArray x{10, 20}, y{10, 20};
    struct Case {
        const char* what;
        TZOrderArray z;
        int nc;
        TDoubleArray x;
        int minSegments, maxSegments;
    };
    const Case cases[] = {
        {"no levels returns at once", {}, 0, x, 0, 0},
        {"level above the grid", {5}, 1, x, 0, 0},
        {"level below the grid", {-1}, 1, x, 0, 0},
        {"level at the minimum traces the touching cell", {0}, 1, x, 1, 4},
        {"level between crosses the cell", {2}, 1, x, 2, 4},
        {"a column at pixel 0 drops its segments", {0}, 1, {0, 20}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TContourList list;
        const int n = TraceContours(d, c.z, c.x, optionsWithLevels(std::max(1, c.nc)), c.nc, 1, 1, list, y);
        EXPECT_GE(n, c.minSegments);
        EXPECT_LE(n, c.maxSegments);
        for (const auto& s : list)
            EXPECT_TRUE(s.x1 > 0 && s.y1 > 0 && s.x2 > 0 && s.y2 > 0);
    }
}

// Data that begins one column later in the top row: with the cell never
// measured read as 0, a line would follow the data's edge; as no data it
// carries none, and the cells measured all round still trace.
TEST(ContourTracing, CellsWithoutDataCarryNoLine)
{
    const float none = std::numeric_limits<float>::quiet_NaN();
    const TDoubleArray x{10, 20, 30}, y{10, 20, 30};
    const auto segments = [&](const TPointArray& d) {
        TContourList list;
        return TraceContours(d, {2.5}, x, optionsWithLevels(1), 1, 2, 2, list, y);
    };
    // [column][row]: rows 1 and 2 measured everywhere, row 0 from column 1.
    EXPECT_GT(segments({{0, 5, 5}, {5, 5, 5}, {5, 5, 5}}), 0);
    EXPECT_EQ(segments({{none, 5, 5}, {5, 5, 5}, {5, 5, 5}}), 0);
    // A low corner beside a point never measured, which is a corner of
    // every cell: each cell has a corner without data.
    EXPECT_EQ(segments({{0, 5, 5}, {5, none, 5}, {5, 5, 5}}), 0);
    // A dip in the measured cells is traced as before.
    EXPECT_GT(segments({{none, 5, 5}, {5, 0, 5}, {5, 5, 5}}), 0);
}

TEST(ContourTracing, SegmentsTakeTheirLevelsLineStyle)
{
    const TPointArray d{{0, 0}, {0, 4}};
    auto o = optionsWithLevels(2);
    o.ContourLines[0] = {0x0000FF, 3, 1, 0};
    o.ContourLines[1] = {0x00FF00, 2, 0, 0};
    TContourList list;
    TraceContours(d, {1, 3}, {10, 20}, o, 2, 1, 1, list, {10, 20});
    std::set<std::tuple<uint32_t, int, int>> styles;
    for (const auto& s : list)
        styles.insert({s.Colour, s.Width, s.Visible});
    EXPECT_EQ(styles, (std::set<std::tuple<uint32_t, int, int>>{{0x0000FF, 3, 1}, {0x00FF00, 2, 0}}));
}

TEST(ContourTracing, WideSegmentDrawsWithWidthOneAndKeepsIt)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    TContour c{5, 20, 35, 20, 0x0000FF, 11, 1};
    c.Draw(p);
    EXPECT_EQ(c.Width, 1);
    TContour hidden{5, 10, 35, 10, 0x0000FF, 1, 0};
    hidden.Draw(p);
    p.end();
    EXPECT_EQ(image.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(20, 19), qRgb(255, 255, 255));  // one pixel wide
    EXPECT_EQ(image.pixel(20, 10), qRgb(255, 255, 255));  // hidden
}

// ---------------------------------------------------------------- fixture map

namespace {

struct MappedPoint {
    double ex, em;
};

// Pixel to map coordinates through the model's column and row positions.
MappedPoint mapBack(const ContourMapModel& m, const test::EemMap& map, double px, double py)
{
    const auto& cx = m.ColumnX();
    const auto& ry = m.RowY();
    const double column = (px - cx[0]) / (cx[1] - cx[0]);
    const double rowFromTop = (py - ry[0]) / (ry[1] - ry[0]);
    return {map.exStart + (map.rows - 1 - rowFromTop) * map.exStep(), map.emStart + column * map.emStep()};
}

} // namespace

TEST(ContourMap, FixtureSegmentsLieOnTheirLevels)
{
    const auto map = test::makeEemMap();
    TPlotContourOptions o;
    ContourMapModel m(eemInput(map), o);
    m.SetMapRect(kMap);
    m.Recalculate();
    ASSERT_EQ(m.Nx(), 501);
    ASSERT_EQ(m.Ny(), 101);
    ASSERT_GT(m.Contours().size(), 1000u);

    // Every level lies below z max: the top of the peak is never a level.
    ASSERT_EQ(m.Levels().size(), 25u);
    for (double level : m.Levels())
        EXPECT_LT(level, m.GridZMax());
    EXPECT_EQ(m.Levels()[0], m.GridZMin());

    // Colours identify the level of each segment (the defaults repeat some
    // colours, so give every level its own).
    TPlotContourOptions unique = o;
    for (int k = 0; k < 25; ++k)
        unique.ContourLines[size_t(k)].Colour = uint32_t(k);
    TContourList list;
    TraceContours(m.Grid(), m.Levels(), m.ColumnX(), unique, 25, m.Ny() - 1, m.Nx() - 1, list, m.RowY());
    double worst = 0;
    for (const auto& s : list) {
        const double level = m.Levels()[s.Colour];
        for (auto [px, py] : {std::pair{s.x1, s.y1}, std::pair{s.x2, s.y2}}) {
            const auto p = mapBack(m, map, px, py);
            worst = std::max(worst, std::fabs(test::eemValue(p.ex, p.em) - level));
        }
    }
    EXPECT_LE(worst, 5.0);
}

TEST(ContourMap, FixtureLevelsAbove600AreOneClosedLoopOnTheirEllipse)
{
    const auto map = test::makeEemMap();
    TPlotContourOptions o;
    for (int k = 0; k < 25; ++k)
        o.ContourLines[size_t(k)].Colour = uint32_t(k);
    ContourMapModel m(eemInput(map), o);
    m.SetMapRect(kMap);
    m.Recalculate();

    int checked = 0;
    for (int k = 0; k < 25; ++k) {
        const double level = m.Levels()[size_t(k)];
        if (level <= 600)
            continue;
        SCOPED_TRACE("level " + std::to_string(level));
        ++checked;
        // Join the segments by their shared ends.
        std::map<std::pair<long long, long long>, int> ids;
        const auto id = [&](double x, double y) {
            const auto key = std::make_pair(std::llround(x * 1e6), std::llround(y * 1e6));
            return ids.emplace(key, int(ids.size())).first->second;
        };
        std::vector<std::pair<int, int>> edges;
        const double radius = std::sqrt(2 * std::log(1000 / level));
        for (const auto& s : m.Contours()) {
            if (s.Colour != uint32_t(k))
                continue;
            edges.push_back({id(s.x1, s.y1), id(s.x2, s.y2)});
            for (auto [px, py] : {std::pair{s.x1, s.y1}, std::pair{s.x2, s.y2}}) {
                const auto p = mapBack(m, map, px, py);
                // The ellipse point in the same direction from the centre.
                const double u = (p.ex - 340) / 25, v = (p.em - 450) / 40;
                const double r = std::hypot(u, v);
                ASSERT_GT(r, 0);
                EXPECT_LE(std::fabs(p.ex - (340 + 25 * radius * u / r)), map.exStep());
                EXPECT_LE(std::fabs(p.em - (450 + 40 * radius * v / r)), map.emStep());
            }
        }
        ASSERT_FALSE(edges.empty());
        std::vector<int> degree(ids.size(), 0), parent(ids.size());
        std::iota(parent.begin(), parent.end(), 0);
        const std::function<int(int)> root = [&](int a) { return parent[a] == a ? a : parent[a] = root(parent[a]); };
        for (auto [a, b] : edges) {
            ++degree[a], ++degree[b];
            parent[root(a)] = root(b);
        }
        std::set<int> loops;
        for (int v = 0; v < int(ids.size()); ++v) {
            EXPECT_EQ(degree[size_t(v)], 2) << "an open end";
            loops.insert(root(v));
        }
        EXPECT_EQ(loops.size(), 1u);
    }
    EXPECT_GE(checked, 9);  // 640 .. 960, and 600 when z min lies a hair above 0
}

// ---------------------------------------------------------------- binning

TEST(ContourMap, BinningCases)
{
    struct Case {
        const char* what;
        std::vector<std::vector<float>> traces;  // first trace first
        int resolution, linLog;
        std::vector<std::vector<float>> grid;    // [column][row], row 0 = last trace; kNone: no data
        std::vector<float> starts = {};          // x of each trace's first point (0 when not given)
        float lastStep = 1;                      // x step of the last trace
    };
    const Case cases[] = {
        {"row 0 is the last trace", {{1, 2}, {3, 4}}, 1, 1, {{3, 1}, {4, 2}}},
        {"bins average R points", {{1, 3, 5, 7}, {0, 0, 2, 2}}, 2, 1, {{0, 2}, {2, 6}}},
        {"a trailing partial bin is dropped", {{1, 3, 5}, {1, 1, 1}}, 2, 1, {{1, 2}}},
        {"log mode skips values <= 0 and still divides by R",
         {{100, -1, 10, 1000}, {0, 0, -5, 0}}, 2, 2, {{0, 1}, {0, 2}}},
        {"log of values across the float range", {{2, 0.5f, 7e-3f, 3e30f}, {1.5e-40f, 9.99f, 1, 123456}}, 1, 2,
         {{float(std::log10(1.5e-40)), float(std::log10(2.0))},
          {float(std::log10(9.99)), float(std::log10(0.5))},
          {0, float(std::log10(7e-3))},
          {float(std::log10(123456.0)), float(std::log10(3e30))}}},
        {"a resolution above the visible points keeps one column", {{2, 4, 6}, {0, 0, 3}}, 5, 1, {{1, 4}}},
        // A row stopped after its first point: no data where it was not measured.
        {"a short trace stands at its own points", {{1, 2, 3}, {7}}, 1, 1, {{7, 1}, {kNone, 2}, {kNone, 3}}},
        // A row whose start was raised by two points.
        {"a trace that starts later stands at its start", {{1, 2, 3, 4}, {7, 8}}, 1, 1,
         {{kNone, 1}, {kNone, 2}, {7, 3}, {8, 4}}, {0, 2}},
        {"a trace inside the first one", {{1, 2, 3, 4}, {7}}, 1, 1, {{kNone, 1}, {7, 2}, {kNone, 3}, {kNone, 4}},
         {0, 1}},
        {"a bin averages the points its trace has", {{1, 2, 3, 4}, {6, 8, 10}}, 2, 1, {{6, 1.5f}, {9, 3.5f}},
         {0, 1}},
        {"a trace with a finer step is read at the point on each column", {{1, 2, 3, 4}, {7, 8, 9, 10, 11}}, 1, 1,
         {{kNone, 1}, {7, 2}, {9, 3}, {11, 4}}, {0, 1}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TPlotData> traces;
        for (size_t k = 0; k < c.traces.size(); ++k)
            traces.push_back(trace(c.traces[k], k < c.starts.size() ? c.starts[k] : 0));
        traces.back().Step = c.lastStep;
        traces.back().XEnd = traces.back().XStart + c.lastStep * float(traces.back().Count - 1);
        ContourMapInput in;
        for (const auto& t : traces)
            in.traces.push_back(&t);
        in.xEnd = 10;
        in.yEnd = float(traces.size());
        TPlotContourOptions o;
        o.Resolution = c.resolution;
        o.LinLog = uint8_t(c.linLog);
        ContourMapModel m(in, o);
        m.Bin();
        ASSERT_EQ(m.Nx(), int(c.grid.size()));
        ASSERT_EQ(m.Ny(), int(c.traces.size()));
        for (size_t i = 0; i < c.grid.size(); ++i)
            for (size_t j = 0; j < c.grid[i].size(); ++j) {
                if (std::isnan(c.grid[i][j]))
                    EXPECT_TRUE(std::isnan(m.Grid()[i][j])) << "column " << i << " row " << j << ": "
                                                            << m.Grid()[i][j];
                else
                    EXPECT_FLOAT_EQ(m.Grid()[i][j], c.grid[i][j]) << "column " << i << " row " << j;
            }
    }
}

TEST(ContourMap, LevelsFromMinimumOrZero)
{
    std::vector<TPlotData> traces{trace({10, 20}), trace({30, 50})};
    ContourMapInput in{{&traces[0], &traces[1]}, 0, 2, 0, 2, 1};
    TPlotContourOptions o;
    o.ContourCount = 4;
    o.ContourLines.resize(4);
    ContourMapModel m(in, o);
    m.Bin();
    m.ComputeLevels();
    EXPECT_EQ(m.Levels(), (TZOrderArray{10, 20, 30, 40}));
    o.ScaleFromZero = 1;
    m.ComputeLevels();
    EXPECT_EQ(m.Levels(), (TZOrderArray{0, 12.5, 25, 37.5}));
}

TEST(ContourMap, ZRangeIsFixedOnceUntilUnfixed)
{
    std::vector<TPlotData> traces{trace({1, 100}), trace({10, 1000})};
    ContourMapInput in{{&traces[0], &traces[1]}, 0, 2, 0, 2, 1};
    TPlotContourOptions o;
    ContourMapModel m(in, o);
    m.SetMapRect(kMap);
    m.Recalculate();
    EXPECT_EQ(m.FixedZMax(), 1000);
    o.LinLog = 2;
    m.Recalculate();
    EXPECT_EQ(m.GridZMax(), 3);
    EXPECT_EQ(m.FixedZMax(), 1000);
    m.UnfixZRange();
    m.Recalculate();
    EXPECT_EQ(m.FixedZMax(), 3);
    EXPECT_EQ(m.FixedZMin(), 0);
}

// ---------------------------------------------------------------- zoom

TEST(ContourMap, ZoomNarrowsTheIndexWindowAndRanges)
{
    const auto map = test::makeEemMap(21, 101);  // ex step 15, em step 5
    TPlotContourOptions o;
    ContourMapModel m(eemInput(map), o);
    m.SetMapRect({10, 10, 412, 92});  // frame 404 x 84: columns and rows 4 px apart
    m.Recalculate();
    const int xa = int(m.ColumnX()[20]), xb = int(m.ColumnX()[60]);
    const int ya = int(m.RowY()[2]), yb = int(m.RowY()[12]);  // rows 18 and 8 from the bottom
    ASSERT_EQ(m.ColumnAt(xa), 20);
    ASSERT_EQ(m.RowFromBottomAt(ya), 18);

    struct Degenerate {
        const char* what;
        int x0, y0, x1, y1;
    };
    const Degenerate refused[] = {
        {"same x", xa, ya, xa, yb},
        {"same y", xa, ya, xb, ya},
        {"corners in one column", xa, ya, xa + 1, yb},
        {"adjacent rows", xa, int(m.RowY()[2]), xb, int(m.RowY()[3])},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(m.Zoom(c.x0, c.y0, c.x1, c.y1));
        EXPECT_EQ(m.Nx(), 101);
        EXPECT_EQ(m.Ny(), 21);
    }

    // The corners stand on columns 20 and 60 and rows 8 and 18: both
    // edges are kept.
    ASSERT_TRUE(m.Zoom(xb, yb, xa, ya));
    EXPECT_EQ(m.FirstPoint(), 20);
    EXPECT_EQ(m.LastPoint(), 61);
    EXPECT_EQ(m.FirstTrace(), 8);
    EXPECT_EQ(m.LastTrace(), 19);
    EXPECT_EQ(m.Nx(), 41);
    EXPECT_EQ(m.Ny(), 11);
    // Emission point 20 is 400 nm and point 60 is 600 nm (5 nm steps);
    // excitation trace 8 is 370 nm and trace 18 is 520 nm (15 nm steps).
    EXPECT_DOUBLE_EQ(m.CurXStart(), 400);
    EXPECT_DOUBLE_EQ(m.CurXEnd(), 600);
    EXPECT_DOUBLE_EQ(m.CurYStart(), 370);
    EXPECT_DOUBLE_EQ(m.CurYEnd(), 520);
    // The zoomed grid holds the same values: its bottom-left cell is point
    // 20 of trace 8.
    EXPECT_FLOAT_EQ(m.Grid()[0][size_t(m.Ny() - 1)], map.traces[8].Data[20]);

    m.UnZoom();
    m.Recalculate();
    EXPECT_EQ(m.Nx(), 101);
    EXPECT_EQ(m.Ny(), 21);
    EXPECT_DOUBLE_EQ(m.CurXEnd(), 800);
}

TEST(ContourMap, SnapsToTheNearestColumnAndRow)
{
    std::vector<TPlotData> traces{trace({1, 2, 3, 4}), trace({1, 2, 3, 4})};
    ContourMapInput in{{&traces[0], &traces[1]}, 0, 3, 0, 1, 1};
    TPlotContourOptions o;
    ContourMapModel m(in, o);
    m.SetMapRect({11, 11, 50, 29});  // columns at 11, 24, 37, 50; rows at 11 and 29
    m.Recalculate();
    EXPECT_EQ(m.SnapX(25), 24);
    EXPECT_EQ(m.SnapX(49), 50);
    EXPECT_EQ(m.SnapX(5), 11);
    EXPECT_EQ(m.SnapY(12), 11);
    EXPECT_EQ(m.SnapY(21), 29);
    EXPECT_EQ(m.RowFromBottomAt(12), 1);
    EXPECT_EQ(m.RowFromBottomAt(28), 0);
}

// A map's rows and columns stand at the pixels of their axis values, where
// the axis labels and the cross-sections put them: five traces at offsets
// 20, 65, 110, 155 and 200 on an axis of 180 pixels, eleven points from 400
// to 500 on 360 pixels. The peak at offset 155 and x 450 is ringed there.
TEST(ContourMap, RowsAndColumnsStandAtTheirAxisValues)
{
    std::vector<TPlotData> traces;
    for (int k = 0; k < 5; ++k) {
        std::vector<float> v(11);
        for (int i = 0; i < 11; ++i)
            v[size_t(i)] = float(1000 * std::exp(-std::pow((i - 5) / 2.0, 2) - std::pow(k - 3, 2)));
        traces.push_back(trace(std::move(v)));
    }
    ContourMapInput in{{}, 400, 500, 20, 200, 3};
    for (const TPlotData& t : traces)
        in.traces.push_back(&t);
    TPlotContourOptions o;
    ContourMapModel m(in, o);
    const PaneRect pane{100, 50, 460, 230};
    m.SetMapRect(pane);
    m.Recalculate();
    ASSERT_EQ(m.Nx(), 11);
    ASSERT_EQ(m.Ny(), 5);
    const auto xPixel = [&](double x) { return pane.left + (x - 400) * 360 / 100; };
    const auto yPixel = [&](double y) { return pane.bottom - (y - 20) * 180 / 180; };
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(m.ColumnX()[size_t(i)], xPixel(400 + 10 * i), 1e-3) << i;
    for (int j = 0; j < 5; ++j)  // row 0 is the last trace, at the top
        EXPECT_NEAR(m.RowY()[size_t(j)], yPixel(20 + 45 * (4 - j)), 1e-3) << j;
    EXPECT_EQ(m.RowFromBottomAt(int(yPixel(155))), 3);
    EXPECT_EQ(m.ColumnAt(int(xPixel(450))), 5);

    // The innermost ring is centred on the peak.
    TContourList ring;
    TraceContours(m.Grid(), {m.Levels().back()}, m.ColumnX(), o, 1, m.Ny() - 1, m.Nx() - 1, ring, m.RowY());
    double sumX = 0, sumY = 0;
    int n = 0;
    for (const TContour& c : ring) {
        sumX += c.x1 + c.x2;
        sumY += c.y1 + c.y2;
        n += 2;
    }
    ASSERT_GT(n, 0);
    EXPECT_NEAR(sumX / n, xPixel(450), 2);
    EXPECT_NEAR(sumY / n, yPixel(155), 2);
}

// ---------------------------------------------------------------- ticks

TEST(ContourTicks, StepsAndCounts)
{
    struct Case {
        double start, end;
        int limit;
        double first, last, step;
        int count;
    };
    const Case cases[] = {
        {300, 800, 11, 300, 800, 50, 11},   // v = 5: 0.5 u ... 11 ticks
        {0, 1, 11, 0, 1, 0.1, 11},          // v = 1: 0.1 u
        {0, 2, 11, 0, 2, 0.2, 11},          // v = 2: 0.2 u
        {0, 7, 11, 0, 7, 1, 8},             // v = 7: u
        {250, 550, 12, 250, 550, 50, 7},    // e = 300, v = 3: 0.5 u
        {5, 5, 11, 5, 5, 0.1, 1},           // span 0 is taken as 1
        {0, 0.35, 11, 0, 0.3, 0.1, 4},      // v = Round(0.35) = 0 takes v = 1's step
        {0, 0.001, 11, 0, 0, 0.01, 1},      // at least 0.01
        {0, 1000, 11, 0, 1000, 100, 11},
        {0, 1200, 11, 0, 1200, 200, 7},     // v = 1 gives 13 ticks: v grows to 2
        {800, 300, 11, 800, 300, 50, -9},   // a negative span uses its size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " .. " + std::to_string(c.end));
        const auto t = ComputeContourTicks(c.start, c.end, c.limit);
        EXPECT_NEAR(t.step, c.step, 1e-12);
        EXPECT_NEAR(t.first, c.first, 1e-9);
        EXPECT_NEAR(t.last, c.last, 1e-9);
        EXPECT_EQ(t.count, c.count);
    }
}

TEST(ContourTicks, LabelsAndExponents)
{
    EXPECT_EQ(ContourTickLabels({300, 800, 50, 11}, 1).front(), "300");
    EXPECT_EQ(ContourTickLabels({0, 1, 0.1, 11}, 1)[3], "0.3");
    // More than 3 decimals: only the outer labels are written.
    const auto fine = ContourTickLabels({0, 0.0004, 0.0001, 5}, 1);
    EXPECT_EQ(fine, (std::vector<std::string>{"0.0000", "", "", "", "0.0004"}));

    // x-axis mode 1 label scale: 10^(3g).
    EXPECT_EQ(ContourXExponentGroup(500), 0);
    EXPECT_EQ(ContourXExponentGroup(50000), 1);
    EXPECT_EQ(ContourXExponentGroup(0.05), -1);

    struct Case {
        double start, end, step;
        bool shown;
        int exponent, decimals;
    };
    const Case cases[] = {
        {250, 550, 50, false, 0, 0},
        {0, 50000, 5000, true, 4, 1},
        {0, 0.05, 0.005, true, -2, 1},
        {0, 0, 0.01, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        const auto e = ContourYExponent(c.start, c.end, c.step);
        EXPECT_EQ(e.shown, c.shown);
        EXPECT_EQ(e.exponent, c.exponent);
        EXPECT_EQ(e.decimals, c.decimals);
    }
}
