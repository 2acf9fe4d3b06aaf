// The value rules of the property dialogs: acquisition times, time units,
// polariser entries, the scan-kind code and the member choice, the
// correction status, relative amplitudes and the fit number formats.
#include "core/CoreExceptions.h"
#include "core/TFitL2Scan.h"
#include "core/TFitScan.h"
#include "core/TFixedWaveScan.h"
#include "core/TLpScans.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "properties/PropertyValues.h"
#include "properties/ScanPropertiesCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vexa;

namespace {

TEST(AcqTime, ShownAsSecondsOrMinutesWithTenths)
{
    struct Case {
        double seconds;
        const char* text;
        const char* unit;
    };
    // Minutes are not split into hours: 3725 s is 62 min 5 s. Rounding to tenths has to come
    // before the unit is chosen, as 59.96 rounds to 60.0 and so moves to minutes. The double
    // nearest to 9.95 lies slightly below it, so plain printf rounding to one decimal would give
    // 9.9 and not the expected 10.0.
    const Case cases[] = {
        {59.7, "59.7", "s"},     {61.2, "01:01.2", "m:s"}, {3725.0, "62:05.0", "m:s"},
        {0.0, "0.0", "s"},       {59.96, "01:00.0", "m:s"}, // tenths carried, not "59.10"
        {9.95, "10.0", "s"},     {600.04, "10:00.0", "m:s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const AcqTimeText t = FormatAcqTime(c.seconds);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.unit, c.unit);
    }
    EXPECT_EQ(AcqTimeLabel("m:s"), "AcqTime (m:s):");
}

TEST(AcqTime, ParsedBackWithADecimalFractionAndRefusedBeyondSixteenBits)
{
    struct Case {
        const char* text;
        float seconds;
    };
    // Minutes count 60 s each: "1:05.3" is 60 + 5.3 = 65.3 and "62:05.0" is 3720 + 5 = 3725. 65535
    // is the largest 16-bit value and still passes.
    const Case cases[] = {{"1:05.3", 65.3f}, {"12", 12.0f}, {"12.25", 12.25f}, {"62:05.0", 3725.0f},
                          {"0.5", 0.5f},     {"65535", 65535.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(ParseAcqTime(c.text), c.seconds);
    }
    // The limit also holds for the seconds behind a colon, as "1:65536.0" shows. Negative, empty
    // and partly numeric texts throw instead of giving 0.
    for (const char* bad : {"65536", "1:65536.0", "abc", "1.x", "-3", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseAcqTime(bad), EConvertError);
    }
}

TEST(TimeUnits, MicroAndPicoSecondsAreKnownBeforeSeconds)
{
    struct Case {
        const char* unit;
        double ns;
        double shown;
    };
    // The unit may stand alone or inside a field label. "us", "ps" and "ms" also end in s, so
    // testing for seconds first would turn 2500 ns into 0.0000025 instead of 2.5. An empty unit
    // gives 0.
    const Case cases[] = {
        {"ns", 5, 5},          {"us", 2500, 2.5},   {"\xB5s", 2500, 2.5}, {"ps", 0.5, 500},
        {"ms", 2e6, 2},        {"s", 3e9, 3},       {"", 5, 0},           {"Range (us) :", 1000, 1},
        {"Range (ns) :", 7, 7}, {"Range (ps) :", 2, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_DOUBLE_EQ(NsToUnitValue(c.unit, c.ns), c.shown);
        // A shown 0 comes from an unknown unit here and cannot be turned back into nanoseconds, so
        // only the other rows make the round trip.
        if (c.shown != 0) {
            EXPECT_DOUBLE_EQ(UnitTextToNs(std::to_string(c.shown), c.unit), c.ns);
        }
    }
    // An unreadable number or an unknown unit gives 0 and no exception, unlike ParseAcqTime, so a
    // caller cannot tell such input from a real zero.
    EXPECT_EQ(UnitTextToNs("abc", "ns"), 0);
    EXPECT_EQ(UnitTextToNs("3", "kg"), 0);
}

TEST(TextRules, ParenthesesAndNumberSplitting)
{
    EXPECT_EQ(TextInParentheses("Range (ns) :"), "ns");
    EXPECT_EQ(TextInParentheses("Temp ( K ) :"), "K");
    EXPECT_EQ(TextInParentheses("no unit"), "");
    // Without an opening parenthesis the text is taken from its beginning up to the closing one.
    EXPECT_EQ(TextInParentheses("only close) x"), "only close");
    struct Case {
        const char* text;
        const char* number;
        const char* unit;
    };
    // No space is needed between number and unit, and spaces inside the number are dropped: "  1 0
    // ns " gives 10.
    const Case cases[] = {{"50 ns", "50", "ns"}, {"2.5\xB5s", "2.5", "\xB5s"}, {"", "", ""}, {"  1 0 ns ", "10", "ns"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NumberAndUnit s = SplitNumberAndUnit(c.text);
        EXPECT_EQ(s.number, c.number);
        EXPECT_EQ(s.unit, c.unit);
    }
}

TEST(Polariser, AnglesFromZeroToNinetyAndTextsThatAreNotNumbers)
{
    struct Case {
        const char* text;
        bool valid;
        const char* after;
    };
    // Both limits are allowed. A number outside them is refused and left as typed, while a text
    // that is no number is accepted and replaced by "No Polariser".
    const Case cases[] = {{"90", true, "90"},     {"0", true, "0"},      {"45.5", true, "45.5"},
                          {"90.1", false, "90.1"}, {"-0.1", false, "-0.1"}, {"abc", true, "No Polariser"},
                          {"No Polariser", true, "No Polariser"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The check may rewrite its argument, so it gets a string of its own and the result is
        // compared afterwards.
        std::string text = c.text;
        EXPECT_EQ(CheckPolariserAngle(text), c.valid);
        EXPECT_EQ(text, c.after);
    }
    TArmSettings arm;
    ReadArmEdits("30.0", "4.00", arm);
    EXPECT_EQ(arm.PolIn, 1);
    EXPECT_FLOAT_EQ(arm.PolAngle, 30.0f);
    EXPECT_FLOAT_EQ(arm.Slit, 4.0f);
    // The same arm is used again on purpose: the call must clear the polariser flag and the angle
    // of 30 left by the one before.
    ReadArmEdits(" No Polariser ", "2", arm);
    EXPECT_EQ(arm.PolIn, 0);
    EXPECT_EQ(arm.PolAngle, 0.0f);
    EXPECT_THROW(ReadArmEdits("No Polariser", "wide", arm), EConvertError);
    EXPECT_EQ(PolariserText(true, 12.34f), "12.3");
    EXPECT_EQ(PolariserText(false, 12.34f), "No Polariser");
}

TEST(ScanKind, FirstMatchingClassDecidesAndNamesRefineTheBaseClasses)
{
    using Make = std::function<std::unique_ptr<TMeasurement>()>;
    struct Case {
        const char* what;
        Make make;
        int code;
    };
    // The class decides first; the name only refines the base classes. A plain TTimeScan built
    // with code 5000 gives 210 as "Time Scan" but 230 as "Kinetic Scan", so the constructor's code
    // does not settle it.
    const Case cases[] = {
        {"emission", [] { return std::make_unique<TExEmSpectralScan>("a", 200, "Emission Scan"); }, 20},
        {"synchronous", [] { return std::make_unique<TSynSpectralScan>("a", 300, "Synchronous Scan"); }, 30},
        {"temperature", [] { return std::make_unique<TTemperatureScan>("a", 400, "Temperature Scan"); }, 70},
        {"LP spectral", [] { return std::make_unique<TLpSpectralScan>("a", 410, "LP Spectral Scan"); }, 410},
        {"correction", [] { return std::make_unique<TSpectralScan>("a", 100, "Correction Scan"); }, 40},
        {"spectral named Temperature", [] { return std::make_unique<TSpectralScan>("a", 100, "Temperature Spectrum"); }, 70},
        {"spectral", [] { return std::make_unique<TSpectralScan>("a", 100, "Spectral Scan"); }, 10},
        {"anisotropy decay", [] { return std::make_unique<TTimeAnisoScan>("a", 5100, "Anisotropy Time Scan"); }, 220},
        {"autocorrelation", [] { return std::make_unique<TFitAutoCorrScan>("a", 6010, "AutoCorr"); }, 280},
        {"residuals", [] { return std::make_unique<TFitResidualsScan>("a", 6000, "Residuals"); }, 250},
        {"exponential fit", [] { return std::make_unique<TFitExponentialScan>("a", 6100, "Fit"); }, 260},
        {"level-2 fit", [] { return std::make_unique<TFitL2Scan>("a", 6200, "Fit L2"); }, 270},
        {"kinetic", [] { return std::make_unique<TKineticScan>("a"); }, 230},
        {"LP time", [] { return std::make_unique<TLpTimeScan>("a", 5000, "LP Time Scan"); }, 420},
        {"decay named Kinetic", [] { return std::make_unique<TTimeScan>("a", 5000, "Kinetic Scan"); }, 230},
        {"decay", [] { return std::make_unique<TTimeScan>("a", 5000, "Time Scan"); }, 210},
        {"response", [] { return std::make_unique<TTimeScan>("a", 5000, "Instrument Response Time Scan"); }, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary scan lives until the end of the full expression, which covers the call.
        EXPECT_EQ(ScanPropertiesCode(*c.make()), c.code);
    }
}

TEST(ScanKind, MemberChoiceShowsEveryValidatingDialogAgainWhileRefused)
{
    struct Case {
        int code;
        ScanDialog dialog;
        bool kept;
    };
    // The decay, anisotropy, kinetic and LP dialogs keep their result; the residual, fit and
    // autocorrelation ones do not. A spectral code such as 10 finds no dialog in a time container.
    const Case time[] = {
        {210, ScanDialog::TimeScanDecay, true}, {220, ScanDialog::TimeScanAniso, true},
        {230, ScanDialog::KineticScan, true},   {250, ScanDialog::Residuals, false},
        {260, ScanDialog::FitExp, false},       {270, ScanDialog::FitL2, false},
        {280, ScanDialog::AutoCorr, false},     {420, ScanDialog::LpTimeScan, true},
        {10, ScanDialog::None, false},          {0, ScanDialog::None, false},
    };
    for (const Case& c : time) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TimeContainerChoice(c.code).dialog, c.dialog);
        EXPECT_EQ(TimeContainerChoice(c.code).resultKept, c.kept);
    }
    // Codes 10 and 40 share the spectral dialog, and the decay code 210 finds none in a spectral
    // container.
    const Case spectral[] = {
        {10, ScanDialog::Spectral, true}, {40, ScanDialog::Spectral, true}, {20, ScanDialog::ExEm, true},
        {30, ScanDialog::Syn, true},      {410, ScanDialog::LpSpectralScan, true}, {210, ScanDialog::None, false},
    };
    for (const Case& c : spectral) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SpectralContainerChoice(c.code, false).dialog, c.dialog);
        EXPECT_EQ(SpectralContainerChoice(c.code, false).resultKept, c.kept);
    }
    // Code 70 needs a temperature scan's fields for the temperature dialog.
    EXPECT_EQ(SpectralContainerChoice(70, true).dialog, ScanDialog::Temperature);
    // A plain spectral scan gets code 70 merely by having Temperature in its name; it then falls
    // back to the spectral dialog.
    EXPECT_EQ(SpectralContainerChoice(70, false).dialog, ScanDialog::Spectral);
}

TEST(CorrectionStatus, ScanFixedAndReferenceInTheirOrder)
{
    struct Case {
        bool fixedAllowed;
        std::array<bool, 3> applied; // reference, scan arm, fixed
        const char* text;
    };
    // The text runs scan, fixed, QC although the array starts with the reference. When fixed is
    // not allowed its flag is ignored, so {false, false, true} gives "No correction". The spaces
    // around " QC " and before " Fixed" are part of the expected text.
    const Case cases[] = {
        {false, {true, true, false}, "Scan and QC"},
        {false, {true, false, false}, " QC "},
        {false, {false, true, true}, "Scan"},
        {true, {false, true, true}, "Scan and Fixed"},
        {true, {false, false, true}, " Fixed"},
        {true, {true, false, true}, " Fixed and QC"},
        {true, {true, true, true}, "Scan and Fixed and QC"},
        {true, {false, false, false}, "No correction"},
        {false, {false, false, true}, "No correction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CorrectionStatusText(c.fixedAllowed, c.applied), c.text);
    }
}

TEST(RelativeAmplitudes, SharesOfTheAreasAndZeroWhenNoShareIsDefined)
{
    struct Case {
        std::vector<float> b, t;
        std::array<float, 4> rel;
    };
    // Each share is b * t over the sum of these products, in percent: 1 * 2 and 1 * 8 give 20 and
    // 80; 3 * 1, 1 * 2 and 1 * 5 give 30, 20 and 50.
    const Case cases[] = {
        {{1, 1}, {2, 8}, {20, 80, 0, 0}},
        {{3, 1, 1}, {1, 2, 5}, {30, 20, 50, 0}},
        {{1, -1}, {2, 8}, {0, 0, 0, 0}}, // a negative amplitude
        {{0, 0}, {2, 8}, {0, 0, 0, 0}},  // S = 0: no 0/0
        {{5}, {2}, {100, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto rel = RelativeAmplitudes(c.b.data(), c.t.data(), static_cast<int>(c.b.size()));
        // All four slots are checked, so those beyond the given count must be 0.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rel[i], c.rel[i], 1e-5) << i;
    }
}

TEST(FitFormats, FixedScientificAndGeneralForms)
{
    struct Case {
        std::string (*format)(double);
        double x;
        const char* text;
    };
    // FormatE4 keeps four significant digits and does not pad the exponent. FormatF42 gives two
    // decimals and turns to that form for large values: 9999 stays fixed, 12345.6 does not.
    // FormatG53 keeps five significant digits, drops trailing zeros and pads the exponent to three
    // digits. FormatF53 gives three decimals, then for 123456 an exponent form with five digits.
    const Case cases[] = {
        {FormatE4, 1.234e-9, "1.234E-9"},   {FormatE4, 12346.0, "1.235E+4"}, {FormatE4, -0.5, "-5.000E-1"},
        {FormatE4, 0.0, "0.000E+0"},        {FormatF42, 3.14159, "3.14"},    {FormatF42, 9999.0, "9999.00"},
        {FormatF42, 12345.6, "1.235E+4"},   {FormatF42, 0.0, "0.00"},        {FormatG53, 123.456, "123.46"},
        {FormatG53, 2.5, "2.5"},            {FormatG53, 0.000001234, "1.234E-006"},
        {FormatG53, 1234567.0, "1.2346E+006"}, {FormatG53, 0.0, "0"},       {FormatF53, 2.5, "2.500"},
        {FormatF53, 123456.0, "1.2346E+5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.format(c.x), c.text);
    }
}

TEST(TypedNumbers, PlainDecimalsAndWholeNumbersOnly)
{
    EXPECT_DOUBLE_EQ(ParseNumber(" 2.5 "), 2.5);
    EXPECT_EQ(ParseInteger(" -12 "), -12);
    // The C library's strtod accepts nan, inf and 0x10, so the parser needs a stricter rule than a
    // bare call of it.
    for (const char* bad : {"nan", "inf", "0x10", "", "1e", "abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseNumber(bad), EConvertError);
    }
    // 2147483648 is one more than a signed 32-bit integer holds; it must throw and not wrap, while
    // 2147483647 below still passes.
    for (const char* bad : {"1.5", "", "12a", "99999999999", "2147483648"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseInteger(bad), EConvertError);
    }
    EXPECT_EQ(ParseInteger("2147483647"), 2147483647);
}

} // namespace
