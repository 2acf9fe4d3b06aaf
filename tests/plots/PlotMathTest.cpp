// Scale and tick arithmetic against ranges worked out by hand:
// every expected value below follows from the
// rules (float storage, ln 10 as a float, halves-to-even rounding).
#include "plots/PlotMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vexa::plotmath;

namespace {

struct TickCase {
    const char* name;
    char axis;         // 'x' or 'y'
    float max, min;
    int xScale;        // x axes only
    float first, last, step;
    int count;
    std::vector<std::string> labels;  // empty: not checked
    std::string exponent;
};

std::vector<std::string> seq(std::initializer_list<const char*> l)
{
    return {l.begin(), l.end()};
}

class TickTable : public testing::TestWithParam<TickCase> {};

TEST_P(TickTable, TicksAndLabels)
{
    const TickCase& c = GetParam();
    TickSet t;
    TickLabels l;
    if (c.axis == 'x') {
        t = calcXTicks(c.max, c.min, c.xScale);
        trimXTicks(t, c.max, c.min, c.xScale);
        l = formatTickLabels(t.count, false, t.step, t.first, t.last);
    } else {
        const YRange r = guardYRange(c.max, c.min, false, false);
        t = calcYTicks(r.max, r.min);
        l = formatTickLabels(t.count, true, t.step, t.first, t.last);
    }
    EXPECT_EQ(t.count, c.count);
    EXPECT_NEAR(t.first, c.first, std::fabs(c.step) * 1e-5);
    EXPECT_NEAR(t.last, c.last, std::fabs(c.step) * 1e-5);
    EXPECT_NEAR(t.step, c.step, std::fabs(c.step) * 1e-5);
    if (!c.labels.empty()) {
        EXPECT_EQ(l.texts, c.labels);
    }
    EXPECT_EQ(l.exponent, c.exponent);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorkedRanges, TickTable,
    testing::Values(
        TickCase{"x300to700", 'x', 700, 300, 1, 300, 700, 50, 9,
                 seq({"300", "350", "400", "450", "500", "550", "600", "650", "700"}), ""},
        TickCase{"x0to005", 'x', 0.05f, 0, 1, 0, 0.05f, 0.01f, 6,
                 seq({"0.0", "1.0", "2.0", "3.0", "4.0", "5.0"}), "-2"},
        TickCase{"x0to1000Relative", 'x', 1000, 0, 0, 0, 1000, 100, 11,
                 seq({"0", "100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"}), ""},
        TickCase{"x100to1100Relative", 'x', 1100, 100, 0, 0, 1000, 100, 11,
                 seq({"0", "100", "200", "300", "400", "500", "600", "700", "800", "900", "1000"}), ""},
        TickCase{"x0to16383", 'x', 16383, 0, 1, 0, 16000, 2000, 9,
                 seq({"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6"}), "4"},
        TickCase{"y0to5200", 'y', 5200, 0, 0, 0, 5000, 500, 11,
                 seq({"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5", "5.0"}), "3"},
        // 5000 / 500.00006 truncates to 9: the last tick is 4500.
        TickCase{"y0to5000", 'y', 5000, 0, 0, 0, 4500, 500, 10,
                 seq({"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5"}), "3"},
        // The first tick -0.7 lies inside -0.74 and moves up to -0.6.
        TickCase{"yMinus074to02", 'y', 0.2f, -0.74f, 0, -0.6f, 0.2f, 0.1f, 9,
                 seq({"-6.0", "-5.0", "-4.0", "-3.0", "-2.0", "-1.0", "0.0", "1.0", "2.0"}), "-1"},
        TickCase{"y1to9", 'y', 9, 1, 0, 1, 9, 1, 9,
                 seq({"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0", "9.0"}), "0"}),
    [](const testing::TestParamInfo<TickCase>& i) { return std::string(i.param.name); });

TEST(PlotMath, PowersOfTenComeOutHigh)
{
    EXPECT_FLOAT_EQ(ln10(), 2.3025851f);
    EXPECT_GT(pow10x(3), 1000.0L);
    EXPECT_EQ(float(pow10x(3)), 1000.0001f);
    // The x decade is rounded to an integer, so it never carries the excess.
    EXPECT_EQ(calcXTicks(16383, 0, 1).step, 2000.0f);
}

TEST(PlotMath, RoundsHalvesToEven)
{
    EXPECT_EQ(roundEven(2.5L), 2.0L);
    EXPECT_EQ(roundEven(3.5L), 4.0L);
    EXPECT_EQ(roundEven(-0.5L), 0.0L);
    EXPECT_EQ(trunc(-1.7L), -1.0L);
}

TEST(PlotMath, SetXRangeSpreadsEqualEnds)
{
    struct Case { float v; float max, min; } cases[] = {
        {0, 11, -11}, {500, 550, 450}, {-20, -18, -22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        const auto [max, min] = spreadXRange(c.v, c.v);
        EXPECT_FLOAT_EQ(max, c.max);
        EXPECT_FLOAT_EQ(min, c.min);
    }
    EXPECT_EQ(spreadXRange(700, 300), std::make_pair(700.0f, 300.0f));
    // No range at all (an empty container's reversed ends, ends that are not
    // numbers): the default span 0 .. 10.
    const std::pair<float, float> none[] = {{-1e38f, 1e38f}, {300, 700}, {NAN, NAN}, {INFINITY, 0}};
    for (const auto& [max, min] : none)
        EXPECT_EQ(spreadXRange(max, min), std::make_pair(10.0f, 0.0f)) << max << " " << min;
}

TEST(PlotMath, YRangeGuards)
{
    struct Case {
        const char* name;
        float max, min;
        bool log, fromZero;
        float outMax, outMin, plotMax, plotMin;
    } cases[] = {
        // A constant is spread by a tenth of its value each way (0 to -1 .. 1)
        // before ScaleFromZero, so that the trace stays off the frame.
        {"zero", 0, 0, false, false, 1, -1, 1, -1},
        {"seven", 7, 7, false, false, 7.7f, 6.3f, 7.7f, 6.3f},
        {"anisotropyFromZero", 0.4f, 0.4f, false, true, 0.44f, 0, 0.44f, 0},
        {"negativeFromZero", -0.4f, -0.4f, false, true, 0, -0.44f, 0, -0.44f},
        // Within 1e-5 of its size a range counts as flat.
        {"nearlyFlat", 100.0004f, 99.9996f, false, false, 110, 90, 110, 90},
        {"fromZeroPositive", 80, 20, false, true, 80, 0, 80, 0},
        {"fromZeroNegative", -20, -80, false, true, 0, -80, 0, -80},
        {"logMinZero", 2000, 0, true, false, 2000, 1, 3.30103f, 0},
        // Fewer than two labelled decades: whole decades, one more where the
        // data lie on a decade line, 1e-4 decade beyond (10^1.0001 = 10.0023).
        {"logAllNegative", -5, -7, true, false, 10.002303f, 0.099976972f, 1.0001f, -1.0001f},
        {"logOneAndThree", 3, 1, true, true, 10.002303f, 0.099976972f, 1.0001f, -1.0001f},
        {"logFive", 5, 5, true, false, 10.002303f, 0.99976977f, 1.0001f, -0.0001f},
        {"logUnderADecade", 800, 100, true, false, 1000.2303f, 9.9976977f, 3.0001f, 0.9999f},
        // No range (an empty container's ends): 0 .. 1, on a log axis the
        // decades around 1.
        {"emptyContainer", -INFINITY, INFINITY, false, true, 1, 0, 1, 0},
        {"reversed", 1, 5, false, false, 1, 0, 1, 0},
        {"notANumber", NAN, NAN, false, false, 1, 0, 1, 0},
        {"emptyContainerLog", -INFINITY, INFINITY, true, false, 10.002303f, 0.099976972f, 1.0001f, -1.0001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const YRange r = guardYRange(c.max, c.min, c.log, c.fromZero);
        EXPECT_FLOAT_EQ(r.max, c.outMax);
        EXPECT_FLOAT_EQ(r.min, c.outMin);
        EXPECT_NEAR(r.plotMax, c.plotMax, 1e-6);
        EXPECT_NEAR(r.plotMin, c.plotMin, 1e-6);
    }
}

TEST(PlotMath, LogAxisTicks)
{
    // Data 0 to 2000: labelled decades 10^0 .. 10^3, minor ticks 2..9 of
    // each decade up to the top of the range.
    const YRange r = guardYRange(2000, 0, true, false);
    std::vector<int> decades;
    int count = 0;
    for (const LogTick& t : logTicks(r.plotMin, r.plotMax)) {
        ++count;
        if (t.multiple == 1)
            decades.push_back(t.decade);
    }
    EXPECT_EQ(decades, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(count, 28);  // 1..9 of three decades, then 1000 (2000 lies a hair above)

    // Data max exactly 1000: the tick at 10^3 is a hair above and not drawn.
    const YRange thousand = guardYRange(1000, 0, true, false);
    EXPECT_EQ(thousand.plotMax, 3.0f);
    const auto ticks = logTicks(thousand.plotMin, thousand.plotMax);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back().decade, 2);
    EXPECT_EQ(ticks.back().multiple, 9);

    // Forty decades do not stop the axis (the caller's grid keeps 101 rows);
    // 10^20 itself lies a hair above the top.
    EXPECT_EQ(logTicks(-20, 20).size(), 40u * 9);
}

TEST(PlotMath, DegenerateRangesStayInsideTheTickCaches)
{
    const float ranges[][2] = {{1e30f, -1e30f}, {1e8f + 16, 1e8f}, {3.4e38f, 3.4e38f * 0.9f},
                               {NAN, 0}, {5, 5}, {1e-30f, 0}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r[0] << " " << r[1]);
        TickSet x = calcXTicks(r[0], r[1], 1);
        trimXTicks(x, r[0], r[1], 1);
        EXPECT_LE(x.count, kMaxXTicks);
        EXPECT_LE(calcYTicks(r[0], r[1]).count, kMaxYLabels);
    }
}

TEST(PlotMath, ManyDecimalsLabelOnlyTheEnds)
{
    const TickLabels l = formatTickLabels(3, false, 0.0001f, 1.0f, 1.0002f);
    ASSERT_EQ(l.texts.size(), 3u);
    EXPECT_FALSE(l.texts[0].empty());
    EXPECT_TRUE(l.texts[1].empty());
    EXPECT_FALSE(l.texts[2].empty());
}

TEST(PlotMath, ZoomRangeWidensThinBands)
{
    const YRange flat = zoomYRange(100, 100, false);
    EXPECT_FLOAT_EQ(flat.max, 100.001f);
    const YRange atZero = zoomYRange(0, 0, false);
    EXPECT_FLOAT_EQ(atZero.max, 1e-5f);
    const YRange log = zoomYRange(2, 1, true);
    EXPECT_NEAR(log.max, 100, 1e-3);
    EXPECT_NEAR(log.min, 10, 1e-4);
    EXPECT_NEAR(log.plotMax, 2, 1e-6);
}

} // namespace
