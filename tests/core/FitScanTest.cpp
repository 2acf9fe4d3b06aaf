// Fit result scans: records from their layout, reading back by type code,
// copies, damaged records, the fitted curve's info rows and legacy import.
#include "core/MeasurementFiles.h"
#include "ScanFixtures.h"
#include "core/TFitScan.h"
#include "core/TVugFile.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace vexa::test;

namespace {

// Checks the fit result scans from two sides: records spelled out byte by byte, and import from a
// TVugFile. The fill helpers set up objects while fitTail, parameter and twoExponentialsTail write
// the matching bytes, so a value changed on one side has to change on the other. recordCases joins
// both into a list that the round trip, container and truncation tests share, and two tests pick
// entries from it by index, so its order matters. The remaining tests cover copies, the info rows
// and the slot table of the imported file.
const std::vector<float> kCurve{1.5f, -2, 0.25f};

// The fields that the fit cases have in common. The range -2 to 1.5 is that of kCurve and has to
// match what UpdateYRange finds in fillFit.
MeasFields fitFields(const std::string& typeName, int32_t code)
{
    return {typeName, code, "", 1, 2, "Time", "ns", -2, 1.5f, "Counts"};
}

void fillFit(TFitScan& s, int32_t dof, float chi)
{
    // From 1 to 2 in steps of 0.5 gives three points, one for each value of kCurve.
    s.SetRange(1, 2, 0.5f);
    s.SetAxisTitles("Time", "ns", "Counts");
    s.SetParamA(dof);
    s.SetParamB(chi);
    s.Data() = kCurve;
    // Called after the data is set, since the range written to the record comes from the curve.
    s.UpdateYRange();
}

std::string fitTail(int32_t dof, float chi)
{
    // Twelve bytes, a length that the damaged count test relies on to find its field.
    return Bytes().i32(100).i32(dof).f32(chi).str();
}

std::string parameter(uint8_t fixed, float value, float dev)
{
    // Nine bytes: the held flag, then the value, then its deviation, in the same order as the
    // members of TFitParameter.
    return Bytes().byte(fixed).f32(value).f32(dev).str();
}

std::unique_ptr<TFitExponentialScan> twoExponentials(bool shift)
{
    auto s = std::make_unique<TFitExponentialScan>("decayF2", 6100, "Exponential Fit Time Scan");
    fillFit(*s, 97, 1.125f);
    // The count matches the two entries assigned to each array below and is the number that the
    // record stores ahead of the parameters.
    s->SetExponentialCount(2);
    s->Background = {1, 12.5f, 0};
    s->Amplitudes() = {{0, 900, 3.5f}, {0, 100, 2}};
    s->Lifetimes() = {{0, 40, 0.25f}, {1, 160, 0}};
    if (shift)
        s->SetShift(true, {0, -0.75f, 0.125f});
    return s;
}

std::string twoExponentialsTail(bool shift)
{
    Bytes b;
    // The background comes first, then both amplitudes, then both lifetimes, not amplitude and
    // lifetime in pairs. The byte after the count tells whether a shift follows at the very end.
    // The tail is 66 bytes long without a shift and 75 with one.
    b.append(fitTail(97, 1.125f)).i32(100).i32(2).byte(shift ? 1 : 0)
        .append(parameter(1, 12.5f, 0))
        .append(parameter(0, 900, 3.5f)).append(parameter(0, 100, 2))
        .append(parameter(0, 40, 0.25f)).append(parameter(1, 160, 0));
    if (shift)
        b.append(parameter(0, -0.75f, 0.125f));
    return b.str();
}

std::vector<RecordCase> recordCases()
{
    std::vector<RecordCase> cases;
    {
        const MeasFields f = fitFields("Autocorrelation Residuals Time Scan", 6010);
        cases.push_back({"autocorrelation", 6010, typeid(TFitAutoCorrScan),
                         [] {
                             auto s = std::make_unique<TFitAutoCorrScan>(
                                 "decayF2RA", 6010, "Autocorrelation Residuals Time Scan");
                             fillFit(*s, 7, 0.5f);
                             return s;
                         },
                         scanRecord(f, "decayF2RA", 3, 0.5f, fitTail(7, 0.5f), {kCurve}),
                         tailStartOf(f, "decayF2RA")});
    }
    {
        const MeasFields f = fitFields("Weighted Residuals Time Scan", 6000);
        cases.push_back({"weighted residuals", 6000, typeid(TFitResidualsScan),
                         [] {
                             auto s = std::make_unique<TFitResidualsScan>(
                                 "decayF2R", 6000, "Weighted Residuals Time Scan");
                             fillFit(*s, 97, 1.125f);
                             // The five statistics go to the record in this order, as plain floats
                             // after the fit tail and one more integer.
                             s->SetStatistics({1.875f, 70, 95, 99.5f, 0.5f});
                             return s;
                         },
                         scanRecord(f, "decayF2R", 3, 0.5f,
                                    fitTail(97, 1.125f) +
                                        Bytes().i32(100).f32(1.875f).f32(70).f32(95).f32(99.5f).f32(0.5f).str(),
                                    {kCurve}),
                         tailStartOf(f, "decayF2R")});
    }
    // false comes first, so the case without a shift is at index 2 and the one with a shift at
    // index 3. The damaged count test and the shift checks depend on these positions.
    for (bool shift : {false, true}) {
        const MeasFields f = fitFields("Exponential Fit Time Scan", 6100);
        cases.push_back({shift ? "two exponentials with shift" : "two exponentials", 6100,
                         typeid(TFitExponentialScan), [shift] { return twoExponentials(shift); },
                         scanRecord(f, "decayF2", 3, 0.5f, twoExponentialsTail(shift), {kCurve}),
                         tailStartOf(f, "decayF2")});
    }
    {
        const MeasFields f = fitFields("Exponential Fit Time Scan", 6100);
        cases.push_back({"no exponentials still has its background", 6100,
                         typeid(TFitExponentialScan),
                         [] {
                             auto s = std::make_unique<TFitExponentialScan>(
                                 "empty", 6100, "Exponential Fit Time Scan");
                             fillFit(*s, 0, 0);
                             // The background is written even when the count is zero, so this tail
                             // is 30 bytes: twelve for the fit part, nine up to the shift flag and
                             // nine for the background.
                             s->Background = {0, 3, 0.5f};
                             return s;
                         },
                         scanRecord(f, "empty", 3, 0.5f,
                                    fitTail(0, 0) + Bytes().i32(100).i32(0).byte(0).str() +
                                        parameter(0, 3, 0.5f),
                                    {kCurve}),
                         tailStartOf(f, "empty")});
    }
    return cases;
}

} // namespace

TEST(FitScanRecord, WritesLayoutAndReadsBackAsItsClass)
{
    const std::vector<RecordCase> cases = recordCases();
    expectRecordsRoundTrip(cases);
    for (const RecordCase& c : cases) {
        auto read = readRecord(c.code, c.golden);
        const auto& scan = dynamic_cast<const TFitScan&>(*read);
        EXPECT_EQ(scan.Data(), kCurve) << c.name;
        // The curve's own least and greatest values, so the same numbers hold for each of the
        // cases.
        EXPECT_EQ(scan.GetYMin(), -2) << c.name;
        EXPECT_EQ(scan.GetYMax(), 1.5f) << c.name;
        EXPECT_EQ(scan.GetStoredPlotKind(), 5) << c.name;
    }
    // Index 3 is the case with a shift, the last parameter in its tail; an error in the length of
    // anything before it would show up in these values.
    auto read = readRecord(6100, cases[3].golden);
    const auto& fit = dynamic_cast<const TFitExponentialScan&>(*read);
    EXPECT_TRUE(fit.HasShift());
    EXPECT_EQ(fit.GetShift(), (TFitParameter{0, -0.75f, 0.125f}));
    EXPECT_EQ(fit.Lifetimes()[1], (TFitParameter{1, 160, 0}));
    EXPECT_EQ(fit.GetParamA(), 97);
}

TEST(FitScanRecord, ContainerFileReadsEachCodeIntoItsClass)
{
    expectContainerReadsClasses(recordCases(), 1500, "fit-set.fl");
}

TEST(FitScanRecord, TruncatedTailIsAnErrorAtEveryByte)
{
    expectTruncatedTailsFail(recordCases());
}

TEST(FitScanRecord, DamagedExponentialCountIsAnError)
{
    // The count field sits after the fit tail and the class's version.
    const RecordCase c = recordCases()[2];
    const size_t at = c.tailStart + 12 + 4;
    // The tail holds two amplitudes and two lifetimes. Even the modest 1000 would need 2000
    // parameters, or 18000 bytes, far more than the record has. The largest int would overflow if
    // a reader doubled it in 32 bits. A negative count must not pass as an empty list.
    for (int32_t n : {-1, 0x7FFFFFFF, 1000}) {
        std::string golden = c.golden;
        std::memcpy(golden.data() + at, &n, 4);
        EXPECT_THROW(readRecord(6100, golden), EInOutError) << n;
    }
}

TEST(FitScan, FamiliesAndCopies)
{
    TFitResidualsScan residuals("r", 6000, "Weighted Residuals Time Scan");
    TFitAutoCorrScan auto_("a", 6010, "Autocorrelation Residuals Time Scan");
    EXPECT_EQ(residuals.Family(), vexa::ScanFamily::FitResiduals);
    EXPECT_EQ(auto_.Family(), vexa::ScanFamily::FitResiduals);
    EXPECT_EQ(twoExponentials(false)->Family(), vexa::ScanFamily::FitCurve);

    // A copy owns its own parameter arrays.
    auto source = twoExponentials(true);
    std::unique_ptr<TMeasurement> copy = CopyScan(*source);
    // Changed only after the copy was made: if the two shared their arrays, the copy would now
    // show 1 instead of 40.
    source->Lifetimes()[0].Value = 1;
    auto& c = dynamic_cast<TFitExponentialScan&>(*copy);
    EXPECT_EQ(c.Lifetimes()[0].Value, 40);
    EXPECT_TRUE(c.HasShift());
    EXPECT_EQ(c.GetParamB(), 1.125f);
}

TEST(FitScan, InfoRowsShowLifetimesInTheStepsUnit)
{
    struct Case {
        // Lifetimes are held in steps, so the rows multiply them by the step: 40 and 160 steps of
        // 0.05 ns are 2 and 8 ns. With 0.005 ns they are 0.2 and 0.8 ns, which are shown in
        // picoseconds. The third row, 1.125, doesn't depend on the step.
        float step;
        std::vector<std::string> values;
    } cases[] = {
        {0.05f, {"2.00ns", "8.00ns", "1.125"}},
        {0.005f, {"200.00ps", "800.00ps", "1.125"}},
    };
    for (const Case& c : cases) {
        auto s = twoExponentials(false);
        // Set after the fit was filled in, so the rows have to use the current step and not one
        // remembered from SetRange.
        s->SetStep(c.step);
        std::vector<std::string> names, values;
        s->AddInfoRows(names, values);
        EXPECT_EQ(names, (std::vector<std::string>{"t1  ", "t2  ", "c2  "}));
        EXPECT_EQ(values, c.values) << c.step;
    }
}

TEST(FitScanVug, ImportTakesParametersFromTheSlotTable)
{
    TVugFile vug;
    vug.XStart = 1;
    vug.XEnd = 2;
    vug.DerivedStep = 0.5f;
    vug.DataBlock = kCurve;
    vug.DataFlag = -3; // degrees of freedom, sign-extended
    vug.AcqTime = 1.25f;
    // The block holds ten values followed by ten errors, four bytes each. Slot 9, the last one,
    // has its value at byte 36 and its error at byte 76. memcpy avoids any demand on the alignment
    // of the block.
    auto slot = [&](int k, float value, float error) {
        std::memcpy(vug.ExtBlock.data() + 4 * k, &value, 4);
        std::memcpy(vug.ExtBlock.data() + 40 + 4 * k, &error, 4);
    };
    // A negative error marks a parameter as held: it is imported with the flag 1 and a deviation
    // of 0, not -1. From slot 1 on, amplitudes sit in odd slots and lifetimes in even ones.
    slot(0, 5, -1);   // background held
    slot(1, 900, 3);  // B1
    slot(2, 40, 0.5f);
    slot(3, 100, 2);  // B2
    slot(4, 160, -1); // tau2 held

    struct Case {
        int16_t typeWord;
        // Slot 9 counts as a shift unless its value is 0 and its error negative. An error of 0.5
        // is enough with a zero value, and so is a value of 1.5 that is held.
        float shiftValue, shiftError;
        // Four exponentials fill slots 1 to 8 and slot 9 belongs to the shift, so 9 is cut to 4. A
        // negative type word gives none.
        int32_t n;
        bool shift;
    } cases[] = {
        {2, 0, -1, 2, false},
        {2, 0, 0.5f, 2, true},
        {2, 1.5f, -1, 2, true},
        {9, 0, -1, 4, false},  // the table describes at most four
        {-1, 0, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeWord);
        vug.FileType = c.typeWord;
        // The same block serves each case, so the shift slot is rewritten every time while slots 0
        // to 4 keep their values.
        slot(9, c.shiftValue, c.shiftError);
        TFitExponentialScan s("", 6100, "");
        s.ImportVugRecord(vug);
        EXPECT_EQ(s.GetParamA(), -3);
        EXPECT_EQ(s.GetParamB(), 1.25f);
        EXPECT_EQ(s.Data(), kCurve);
        ASSERT_EQ(s.GetExponentialCount(), c.n);
        // The background is imported whatever the count, even with no exponentials.
        EXPECT_EQ(s.Background, (TFitParameter{1, 5, 0}));
        // With a count of zero both arrays have no element to index.
        if (c.n >= 2) {
            EXPECT_EQ(s.Amplitudes()[0], (TFitParameter{0, 900, 3}));
            EXPECT_EQ(s.Lifetimes()[1], (TFitParameter{1, 160, 0}));
        }
        EXPECT_EQ(s.HasShift(), c.shift);
        if (c.shift) {
            EXPECT_EQ(s.GetShift().Value, c.shiftValue);
        }
    }

    TFitResidualsScan r("", 6000, "");
    // Residuals read their statistics from the start of the same value table. Only slot 0 is
    // replaced, so the second statistic is the 900 still in slot 1.
    slot(0, 1.75f, 0);
    r.ImportVugRecord(vug);
    EXPECT_EQ(r.GetStatistics()[0], 1.75f);
    EXPECT_EQ(r.GetStatistics()[1], 900);
}
