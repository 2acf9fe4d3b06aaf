// Number formatting and the repeat-shutter routine of the scan loops.
#include "CoreTestSupport.h"
#include "core/NumberFormat.h"
#include "core/ScanLoop.h"

#include <gtest/gtest.h>

#include <limits>

TEST(NumberFormat, SignificantDecimalsFromSevenDigitExponentForm)
{
    struct Case {
        int minDec, maxDec;
        double x;
        int decimals;
    };
    // With both limits at 0, the short values give 2 minus the power of ten: 25 is 2.5E+1 and
    // gives 1, 0.0012 is 1.2E-3 and gives 5. The longer ones give 7 minus it: 1234.5 gives 7 - 3 =
    // 4, and 1.2345678 gives 7. A limit of zero or less is ignored; otherwise the minimum raises 1
    // to 3 for 25, and the maximum lowers 5 to 2 for 0.0012.
    const std::vector<Case> cases = {
        {0, 0, 1234.5, 4}, {0, 0, 25, 1},    {0, 0, 1.0, 2},     {0, 0, 0.5, 3},
        {0, 0, 0.0012, 5}, {0, 0, 0, 2},     {0, 0, -0.5, 3},    {0, 0, 1.2345678, 7},
        {0, 0, 1e-10, 12}, {3, 0, 25, 3},    {0, 2, 0.0012, 2},  {1, 4, 0.5, 3},
        {-1, -1, 25, 1},   {5, 2, 25, 2},    // the maximum is applied last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " [" << c.minDec << "," << c.maxDec << "]");
        EXPECT_EQ(SignificantDecimals(c.minDec, c.maxDec, c.x), c.decimals);
    }
}

TEST(NumberFormat, FloatToStrSigKeepsSignificantDigits)
{
    struct Case {
        int minDec, maxDec;
        double x;
        const char* text;
    };
    // Short values come out with three significant digits, zeros included: 25 needs one decimal,
    // 0.5 needs three. The maximum wins over legibility, so 0.0012 with one decimal shows as
    // "0.0".
    const std::vector<Case> cases = {
        {0, 0, 25, "25.0"},
        {0, 0, 0.5, "0.500"},
        {0, 0, 0.0012, "0.00120"},
        {0, 0, 0, "0.00"},
        {0, 0, -2.5, "-2.50"},
        {0, 0, 1234.5, "1234.5000"}, // six significant digits, zeros after them
        {0, 1, 0.0012, "0.0"},
        {0, 0, 1e7, "1E+07"},        // more integer digits than the precision
        {0, 0, 2.5e12, "2.5E+12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(FloatToStrSig(c.minDec, c.maxDec, c.x), c.text);
    }
}

TEST(NumberFormat, RoundToTypedDecimalsUsesTheTypedDecimals)
{
    struct Case {
        const char* text;
        double value;
        int32_t scale;
    };
    // The scale is ten to the number of decimals typed, trailing zeros included: "0.0500" has
    // four, hence 10000. A bare point, as in "12.", adds none.
    const std::vector<Case> cases = {
        {"0.0500", 0.05, 10000}, {"2.345", 2.345, 1000}, {"12", 12, 1},
        {"-1.25", -1.25, 100},   {"12.", 12, 1},         {"0.125", 0.125, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t scale = 0;
        EXPECT_EQ(RoundToTypedDecimals(c.text, scale), c.value);
        EXPECT_EQ(scale, c.scale);
    }
    // The list includes forms that the C library's strtod would accept, such as "nan", "inf",
    // "0x10" and a leading blank; here they count as bad text.
    for (const char* bad : {"", "abc", "1,5", "nan", "inf", "0x10", " 1", "1.2.3", "-", "."}) {
        SCOPED_TRACE(bad);
        int32_t scale = 0;
        EXPECT_THROW(RoundToTypedDecimals(bad, scale), EConvertError);
    }
    int32_t scale = 0;
    // The text is well formed, but times 1000 it is 123456789123, too large for a 32-bit integer.
    // That raises a different exception from the one for bad text.
    EXPECT_THROW(RoundToTypedDecimals("123456789.123", scale), vexa::EInvalidOp);
}

TEST(NumberFormat, ParseDecimalRefusesAMagnitudeBeyondTheDoubleRange)
{
    // Each of these would be infinity once stored in a double.
    for (const char* bad : {"1e5000", "-1e5000", "1e309", "-1.8e308", "99999e99999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(vexa::ParseDecimal(bad), EConvertError);
    }
    // The largest double and values too small for one still read.
    EXPECT_EQ(static_cast<double>(vexa::ParseDecimal("1.7976931348623157e308")),
              std::numeric_limits<double>::max());
    EXPECT_EQ(static_cast<double>(vexa::ParseDecimal("-1.7976931348623157e308")),
              -std::numeric_limits<double>::max());
    // Too small is treated differently from too large: the value becomes zero without an error.
    EXPECT_EQ(static_cast<double>(vexa::ParseDecimal("1e-400")), 0.0);
    EXPECT_EQ(static_cast<double>(vexa::ParseDecimal("4.9406564584124654e-324")),
              std::numeric_limits<double>::denorm_min());
}

TEST(NumberFormat, RoundToIntHalvesToEven)
{
    // Ties go to the even neighbour, so 1.5 and 2.5 both give 2, while 2.4999 is no tie and simply
    // rounds down. The last row is the largest int32_t, and the check below starts one above it.
    const std::vector<std::pair<long double, int32_t>> cases = {
        {0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {2.4999L, 2}, {2147483647.0L, 2147483647},
    };
    for (const auto& [x, r] : cases) {
        SCOPED_TRACE(static_cast<double>(x));
        EXPECT_EQ(vexa::roundToInt(x), r);
    }
    EXPECT_THROW(vexa::roundToInt(2147483648.0L), vexa::EInvalidOp);
    EXPECT_THROW(vexa::roundToInt(std::numeric_limits<long double>::quiet_NaN()), vexa::EInvalidOp);
}

namespace {

// Notes each call before returning the preset answer, so a switch that reports an error is still
// in the list.
class RecordingLamp : public vexa::SwitchableLamp {
public:
    int SwitchOn() override
    {
        calls.push_back("on");
        return answer;
    }
    int SwitchOff() override
    {
        calls.push_back("off");
        return answer;
    }
    std::vector<std::string> calls;
    int answer = 0;
};

} // namespace

TEST(ScanLoop, ShutterCyclesOnlyAtFirstPointOfLaterRepeats)
{
    struct Case {
        int repeat, point;
        bool open;
        int answer;
        std::vector<std::string> calls;
        int result;
    };
    // The lamp is touched when the repeat is above 1 and the point is 0, and the flag chooses
    // between on and off. In the second row the lamp would answer 4, but it is not called, so the
    // result is 0. In the last row its 7 is handed back unchanged.
    const std::vector<Case> cases = {
        {1, 0, true, 0, {}, 0},      {2, 5, false, 4, {}, 0},    {2, 0, false, 0, {"off"}, 0},
        {3, 0, true, 0, {"on"}, 0},  {2, 0, true, 7, {"on"}, 7},
    };
    TScan scan("", 0, "", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.repeat << "/" << c.point << "/" << c.open);
        RecordingLamp lamp;
        lamp.answer = c.answer;
        EXPECT_EQ(CycleShutterForRepeat(scan, lamp, c.repeat, c.point, c.open), c.result);
        EXPECT_EQ(lamp.calls, c.calls);
    }
}
