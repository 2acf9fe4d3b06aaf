// Grid, cropping and point-wise arithmetic of scans, and the legacy Vug
// record transfer.
#include "CoreTestSupport.h"
#include "ScriptedUi.h"
#include "core/TVugFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vexa::test::ScriptedUi;
using vexa::test::TTestScan;

namespace {

// Wraps the values in a scan whose point i lies at start + i * step, so with the defaults a
// point's x equals its index.
std::unique_ptr<TTestScan> scanOf(std::vector<float> data, float start = 0, float step = 1)
{
    return TTestScan::make("s", start, step, std::move(data));
}

} // namespace

// The count is (stop - start) / step + 1 rounded half to even, and XMax is then recomputed as
// start + (count - 1) * step. For 0..10 step 4 that is 3.5, so 4 points and an XMax of 12, beyond
// the stop asked for. A descending grid works because both signs cancel: -100 / -1 + 1 = 101.
TEST(ScanGrid, SetRangeRoundsCountAndMovesStopOntoGrid)
{
    struct Case {
        float start, stop, step;
        int count;
        float xMax;
    };
    const std::vector<Case> cases = {
        {300, 400.3f, 0.5f, 202, 400.5f}, // round(201.6)
        {300, 400, 1, 101, 400},
        {0, 10.2f, 4, 4, 12},          // 3.55 -> 4 points
        {0, 10, 4, 4, 12},             // 3.5 -> halves to even 4
        {0, 2, 4, 2, 4},               // 1.5 -> 2
        {500, 400, -1, 101, 400},      // descending grid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.stop << " step " << c.step);
        TScan s("", 0, "", 1);
        EXPECT_EQ(s.SetRange(c.start, c.stop, c.step), c.count);
        EXPECT_EQ(s.GetPointCount(), c.count);
        EXPECT_FLOAT_EQ(s.GetXMax(), c.xMax);
        // Laying a grid on an empty scan sets only the count; no data is allocated, so the point
        // count and the data size may differ.
        EXPECT_TRUE(s.Data().empty());
    }
    TScan s("", 0, "", 1);
    EXPECT_THROW(s.SetRange(0, 1, 0), vexa::EZeroDivide);
}

// On the grid 0, 1, 2 a stop of 4 gives 4 / 1 + 1 = 5 points and the data grows to match; a stop
// of 1 leaves 2 points and cuts the tail. Values of the points that remain are kept, while those
// of added points are not checked here.
TEST(ScanGrid, SetStopResizesDataKeepingValues)
{
    auto s = scanOf({1, 2, 3});
    s->SetStop(4);
    EXPECT_EQ(s->GetPointCount(), 5);
    ASSERT_EQ(s->Data().size(), 5u);
    EXPECT_EQ(s->Data()[2], 3);
    s->SetStop(1);
    EXPECT_EQ(s->Data(), (std::vector<float>{1, 2}));
}

// The index is (x - 100) / 2 rounded half to even, then held within 0..4. So 105 gives 2.5 and
// goes down to 2, while 107 gives 3.5 and goes up to 4. The 1e30 cases need the limit applied
// before the conversion to int, which is undefined for values out of its range.
TEST(ScanGrid, IndexOfXRoundsHalvesToEvenAndClamps)
{
    auto s = scanOf({10, 11, 12, 13, 14}, 100, 2);
    const std::vector<std::pair<float, int>> cases = {
        {105, 2},  // halfway between points 2 and 3
        {107, 4},  // halfway between 3 and 4
        {103, 2},  // halfway between 1 and 2
        {99, 0},   {-1e30f, 0}, {108, 4}, {109.5f, 4}, {1e30f, 4},
    };
    for (const auto& [x, index] : cases) {
        SCOPED_TRACE(x);
        EXPECT_EQ(s->IndexOfX(x), index);
        // Each value is 10 + its index, so this shows that ValueAtX returns the stored value of
        // the point IndexOfX picks, without interpolating between neighbours.
        EXPECT_EQ(s->ValueAtX(x), 10.0f + static_cast<float>(index));
    }
}

// Both limits go to their nearest points and the points between them are kept, ends included.
// 310.4..320.6 becomes 310..321, which is 12 points, and 395..450 is held to 395..400, which is 6.
// A range that misses the scan, or meets it only at XMin, leaves it whole rather than empty or
// with one point.
TEST(ScanCrop, KeepsPointsInRangeWithEndsOnTheGrid)
{
    struct Case {
        float lo, hi;
        int count;
        float xMin, xMax, first;
    };
    const std::vector<Case> cases = {
        {310, 320, 11, 310, 320, 10},
        {500, 600, 101, 300, 400, 0},     // no overlap: unchanged
        {0, 300, 101, 300, 400, 0},       // touches only XMin: unchanged
        {310.4f, 320.6f, 12, 310, 321, 10}, // ends snap to the kept points
        {250, 305, 6, 300, 305, 0},
        {395, 450, 6, 395, 400, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        // Each value is its own index, so the first value left after the crop tells which point
        // the crop started from.
        std::vector<float> data(101);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<float>(i);
        auto s = scanOf(data, 300, 1);
        s->Crop(c.lo, c.hi);
        EXPECT_EQ(s->GetPointCount(), c.count);
        ASSERT_EQ(s->Data().size(), static_cast<size_t>(c.count));
        EXPECT_FLOAT_EQ(s->GetXMin(), c.xMin);
        EXPECT_FLOAT_EQ(s->GetXMax(), c.xMax);
        EXPECT_EQ(s->Data().front(), c.first);
        // Start, step, count and stop must still describe one grid after the crop.
        EXPECT_FLOAT_EQ(s->GetXMin() + s->GetStep() * static_cast<float>(c.count - 1), s->GetXMax());
    }
}

// Smooth3 weighs an inner point 1/4, 1/2, 1/4 and an end point 3/4 to its neighbour's 1/4: {4, 0}
// gives (3 * 4 + 0) / 4 = 3 and (4 + 0) / 4 = 1. Differentiate takes the forward difference over
// the step, (3 - 1) / 0.5 = 4, and sets the last point, which has no successor, to 0.
TEST(ScanArithmetic, PointOperationsGiveWorkedResults)
{
    struct Case {
        const char* name;
        std::vector<float> in;
        float step;
        std::function<void(TScan&)> op;
        std::vector<float> out;
    };
    const std::vector<Case> cases = {
        {"Smooth3 three", {0, 4, 0}, 1, [](TScan& s) { s.Smooth3(); }, {1, 2, 1}},
        {"Smooth3 two", {4, 0}, 1, [](TScan& s) { s.Smooth3(); }, {3, 1}},
        {"Smooth3 five", {4, 0, 8, 0, 4}, 1, [](TScan& s) { s.Smooth3(); }, {3, 3, 4, 3, 3}},
        {"Differentiate", {1, 3, 6}, 0.5f, [](TScan& s) { s.Differentiate(); }, {4, 6, 0}},
        {"Differentiate one", {5}, 1, [](TScan& s) { s.Differentiate(); }, {0}},
        {"Reverse", {1, 2, 3, 4}, 1, [](TScan& s) { s.Reverse(); }, {4, 3, 2, 1}},
        {"Reverse one", {7}, 1, [](TScan& s) { s.Reverse(); }, {7}},
        {"SubtractConstant", {1, 2.5f}, 1, [](TScan& s) { s.SubtractConstant(0.5f); }, {0.5f, 2}},
        {"MultiplyBy", {1, -2}, 1, [](TScan& s) { s.MultiplyBy(3); }, {3, -6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scanOf(c.in, 0, c.step);
        c.op(*s);
        // Exact comparison works because the inputs and results are all exactly representable as
        // floats.
        EXPECT_EQ(s->Data(), c.out);
    }
}

// Each point becomes the sum of the points before it, so the first is 0, and the full total is
// only returned: {1, 2, 3} leaves {0, 1, 3} and returns 6.
TEST(ScanArithmetic, RunningSumAccumulatesInSinglePrecision)
{
    auto s = scanOf({1, 2, 3});
    EXPECT_EQ(s->RunningSum(), 6.0f);
    EXPECT_EQ(s->Data(), (std::vector<float>{0, 1, 3}));

    // 2^24 + 1 is not a float: a double accumulator would give 16777218.
    auto big = scanOf({16777216.0f, 1, 1});
    // Each added 1 gives 16777217, halfway between two floats, and the tie goes to the even
    // 16777216, so the total stops growing.
    EXPECT_EQ(big->RunningSum(), 16777216.0f);
    EXPECT_EQ(big->Data(), (std::vector<float>{0, 16777216.0f, 16777216.0f}));
}

// SetStep accepts 0 and the error comes from Differentiate, which must raise before it changes the
// first point.
TEST(ScanArithmetic, DifferentiateWithZeroStepRaisesAndKeepsData)
{
    auto s = scanOf({1, 2});
    s->SetStep(0);
    EXPECT_THROW(s->Differentiate(), vexa::EZeroDivide);
    EXPECT_EQ(s->Data(), (std::vector<float>{1, 2}));
}

// The scan's point count, not the length of the array passed in, sets how many values are looked
// at. The new range replaces the old one instead of widening it: the minimum goes from -1 up to 4.
TEST(ScanArithmetic, YRangeFromFirstPointCountValues)
{
    auto s = scanOf({3, -1, 7, 2});
    s->UpdateYRange();
    EXPECT_EQ(s->GetYMin(), -1);
    EXPECT_EQ(s->GetYMax(), 7);
    const std::vector<float> values{5, 4, 6, 100, -100};
    s->SetYRangeFromData(values); // only the first 4 points count
    EXPECT_EQ(s->GetYMin(), 4);
    EXPECT_EQ(s->GetYMax(), 100);
}

// Comparisons with NaN are false, so a search seeded with a leading NaN would never leave it.
// Seeding with the largest finite float would fail too, since {inf} must give inf as its minimum.
TEST(ScanArithmetic, YRangeKeepsInfinitiesAndSkipsNaN)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> data;
        float yMin, yMax;
    } cases[] = {
        {"infinity then NaN", {1, inf, nan}, 1, inf},
        {"leading NaN", {nan, 3, -2}, -2, 3},
        {"both infinities", {-inf, nan, inf, 0}, -inf, inf},
        {"only infinity", {inf}, inf, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = scanOf(c.data);
        s->UpdateYRange();
        EXPECT_EQ(s->GetYMin(), c.yMin);
        EXPECT_EQ(s->GetYMax(), c.yMax);
    }
    // Nothing to bound: the range is not a number either.
    auto s = scanOf({nan, nan});
    s->UpdateYRange();
    // NaN is unequal to itself, so an equality check could not test this.
    EXPECT_TRUE(std::isnan(s->GetYMin()));
    EXPECT_TRUE(std::isnan(s->GetYMax()));
}

// A plain TScan adds no info rows of its own; the range rows come from a separate call that
// appends to both lists in step.
TEST(ScanRows, RangeRowsCarryTwoDecimalsAndUnit)
{
    TScan s("", 0, "", 1);
    s.SetRange(250, 500, 1);
    s.SetXUnit("nm");
    std::vector<std::string> names, values;
    s.AddInfoRows(names, values);
    EXPECT_TRUE(names.empty());
    s.AddRangeRows(names, values);
    EXPECT_EQ(names, (std::vector<std::string>{"Start ", "Stop ", "Step "}));
    EXPECT_EQ(values, (std::vector<std::string>{"250.00nm", "500.00nm", "1.00nm"}));
}

// The first channel is start / step rounded half to even and the last is first + points - 1: 10 /
// 0.5 = 20 and 29 for ten points. When the last would pass 4095, as 4000 + 199 does, numbering
// restarts at 1. That rescues a start of 1e6, but a start of -40000 has no such way out and is
// refused.
TEST(VugRecord, ExportFillsChannelsStepAndData)
{
    struct Case {
        const char* name;
        float start, step;
        int points;
        bool ok;
        int first, last;
        const char* message; // "" for none
        vexa::MsgIcon icon;
    };
    const std::vector<Case> cases = {
        {"4096 points", 0, 1, 4096, true, 0, 4095, "", vexa::MsgIcon::None},
        {"4097 points", 0, 1, 4097, false, 0, 0, "Cannot export Scan with > 4096 data points",
         vexa::MsgIcon::Warning},
        {"offset", 4000, 1, 200, true, 1, 200, "Hi Channel > 4095...offsetting data",
         vexa::MsgIcon::Information},
        {"half channel to even", 2.5f, 1, 3, true, 2, 4, "", vexa::MsgIcon::None},
        {"step 0.5", 10, 0.5f, 10, true, 20, 29, "", vexa::MsgIcon::None},
        {"negative start", -100, 1, 10, true, -100, -91, "", vexa::MsgIcon::None},
        {"zero step", 0, 0, 10, false, 0, 0, "Cannot export Scan with a zero Step",
         vexa::MsgIcon::Warning},
        {"first channel below 16 bits", -40000, 1, 10, false, 0, 0,
         "Cannot export Scan with a first channel below -32768", vexa::MsgIcon::Warning},
        {"far start offset", 1e6f, 1, 10, true, 1, 10, "Hi Channel > 4095...offsetting data",
         vexa::MsgIcon::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        TScan s("", 0, "", 2);
        std::vector<float> data(static_cast<size_t>(c.points));
        // The fraction shows that the export passes the floats on without rounding them to whole
        // counts.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<float>(i) + 0.25f;
        s.Data() = data;
        // PointCount through the grid, as the model sets it; then the step.
        const float gridStep = c.step != 0 ? c.step : 1;
        s.SetRange(c.start, c.start + gridStep * static_cast<float>(c.points - 1), gridStep);
        // This matters for the zero step case: SetRange raises on a zero step, so the grid is laid
        // with 1 and the 0 is put in afterwards.
        s.SetStep(c.step);

        TVugFile vug;
        // The 9s make a field that the export clears differ from one it never wrote, and show that
        // a refused export leaves the record as it was.
        vug.Reserved1 = vug.Reserved2 = vug.ExtFlag = 9;
        vug.HeaderBRest.fill(9);
        EXPECT_EQ(s.ExportVugRecord(vug), c.ok);
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(ui.messages().empty());
        } else {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text, c.message);
            EXPECT_EQ(ui.messages()[0].icon, c.icon);
            EXPECT_EQ(ui.messages()[0].caption, c.ok ? "Vug Export" : "Vug Export Error");
        }
        if (!c.ok) {
            EXPECT_EQ(vug.ExtFlag, 9); // untouched
            EXPECT_TRUE(vug.DataBlock.empty());
            continue;
        }
        EXPECT_EQ(vug.Reserved1, 0);
        EXPECT_EQ(vug.Reserved2, 0);
        EXPECT_EQ(vug.ExtFlag, 0);
        EXPECT_EQ(vug.FirstChannel, c.first);
        EXPECT_EQ(vug.LastChannel, c.last);
        // The step is stored as it stands even when the channels were renumbered from 1.
        EXPECT_EQ(vug.XStep, c.step);
        EXPECT_EQ(vug.HeaderBRest, (std::array<float, 6>{}));
        EXPECT_EQ(vug.DataBlock, data);
    }
}

// XStart, XEnd and DerivedStep give (13 - 10) / 1 + 1 = 4 points, matching the data block. The y
// range is not set in the record here; -2 and 9 come from the data.
TEST(VugRecord, ImportTakesTitlesRangeAndData)
{
    TVugFile vug;
    vug.XStart = 10;
    vug.XEnd = 13;
    vug.DerivedStep = 1;
    vug.XTitle = "Time";
    vug.XUnit = "s";
    vug.YTitle = "Counts";
    vug.DataBlock = {4, -2, 9, 1};
    TScan s("", 0, "", 2);
    s.ImportVugRecord(vug);
    EXPECT_EQ(s.GetXTitle(), "Time");
    EXPECT_EQ(s.GetXUnit(), "s");
    EXPECT_EQ(s.GetPointCount(), 4);
    EXPECT_EQ(s.GetXMax(), 13);
    EXPECT_EQ(s.Data(), vug.DataBlock);
    EXPECT_EQ(s.GetYMin(), -2);
    EXPECT_EQ(s.GetYMax(), 9);
}
