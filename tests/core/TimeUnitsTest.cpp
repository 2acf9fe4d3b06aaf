// Time units of the decay windows and fit results, and the fixed format
// they share with the temperature readout.
#include "core/NumberFormat.h"
#include "core/TimeUnits.h"

#include <gtest/gtest.h>

TEST(TimeUnits, ScaleNsToUnit)
{
    struct Case {
        double ns;
        double value;
        const char* unit;
    } cases[] = {
        {0, 0, "ps"},          {0.005, 5, "ps"},        {0.01, 0.01, "ns"},
        {99.9, 99.9, "ns"},    {100, 0.1, "\xB5s"},     {99999, 99.999, "\xB5s"},
        {1e5, 0.1, "ms"},      {1e8, 0.1, "s"},         {-5, -5000, "ps"},
    };
    for (const Case& c : cases) {
        // No case expects -1, so an output left unwritten fails.
        double value = -1;
        std::string unit;
        ScaleNsToUnit(c.ns, value, unit);
        EXPECT_DOUBLE_EQ(value, c.value) << c.ns;
        EXPECT_EQ(unit, c.unit) << c.ns;
    }
}

// The unit is chosen before rounding to one decimal, so 99.96 gives 100.0ns. Nothing follows
// seconds, hence 1000.0s.
TEST(TimeUnits, FormatTime)
{
    struct Case {
        double ns;
        const char* text;
    } cases[] = {
        {2500, "2.5\xB5s"}, {0, "0.0ps"},     {50, "50.0ns"},   {99.96, "100.0ns"},
        {12.34, "12.3ns"},  {1e12, "1000.0s"}, {0.0012, "1.2ps"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTime(c.ns), c.text) << c.ns;
}

// The stop value picks one unit for both limits. From microseconds up, a unit starts at ten of
// itself: 9999 stays in ns, 1e4 becomes 10 microseconds and its start of 10 becomes 0.01.
TEST(TimeUnits, ChooseTimeRangeUnit)
{
    struct Case {
        double start, stop;
        const char* unit;
        double factor;
    } cases[] = {
        {0, 50, "ns", 1},           {0, 0.5, "ps", 0.001},     {0, 1e7, "ms", 1e6},
        {0, 9999, "ns", 1},         {10, 1e4, "\xB5s", 1000},  {0, 1e10, "s", 1e9},
        {0, 1, "ns", 1},            {0, 0, "ps", 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        double start = -1, stop = -1, factor = -1;
        std::string unit;
        ChooseTimeRangeUnit(c.start, c.stop, start, stop, factor, unit);
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(factor, c.factor);
        EXPECT_DOUBLE_EQ(start, c.start / c.factor);
        EXPECT_DOUBLE_EQ(stop, c.stop / c.factor);
    }
}

// Microseconds need the single byte 0xB5 before the s; an unknown unit such as us or xx leaves the
// number as nanoseconds.
TEST(TimeUnits, TimeUnitToNs)
{
    struct Case {
        double value;
        const char* unit;
        double ns;
    } cases[] = {
        {3, "xx", 3},   {2, "\xB5s", 2000}, {1.5, "s", 1.5e9}, {4, "ps", 0.004},
        {7, "ms", 7e6}, {7, "ns", 7},       {1, "us", 1},      {1, "", 1},
    };
    for (const Case& c : cases) {
        double ns = -1;
        TimeUnitToNs(c.value, c.unit, ns);
        EXPECT_DOUBLE_EQ(ns, c.ns) << c.value << c.unit;
    }
}

// precision counts significant digits, digits counts decimals: 1234.56 rounds to 1235 and is then
// padded to 1235.0. With more integer digits than precision, as in 12346, the exponent form is
// used.
TEST(NumberFormat, FloatToStrFixed)
{
    struct Case {
        double x;
        int precision, digits;
        const char* text;
    } cases[] = {
        {293.46, 4, 1, "293.5"}, {1234.56, 4, 1, "1235.0"},
        {0.125, 4, 2, "0.12"},   {12346, 4, 1, "1.235E+04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrFixed(c.x, c.precision, c.digits), c.text) << c.x;
}
