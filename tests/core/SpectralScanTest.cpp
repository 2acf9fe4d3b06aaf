// Spectral scans: records from their layout, old record versions, flags
// without their arrays, correction arithmetic and corrected copies.
#include "FixedModelOptions.h"
#include "core/MeasurementFiles.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "core/TCorrFiles.h"
#include "core/TSpectralScan.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace vexa::test;

namespace {

// The corrections are divisors. They are powers of two, so the quotients are exact and can be
// compared without a tolerance: 8 / 2 / 4 = 1 at the middle point. The arrays have three values
// each, one for each point of the 300..302 grid.
const std::vector<float> kData{2, 8, 4};
const std::vector<float> kScanCorr{0.5f, 2, 4};
const std::vector<float> kOffsetCorr{1, 4, 2};
const std::vector<float> kReference{9, 9, 9};

// The fields are set to non-zero values so that one left out of a record or put in the wrong place
// shows up. They must agree with the armRecord call in spectralTail.
TArmSettings scanArm()
{
    TArmSettings a;
    a.PolIn = 1;
    a.PolAngle = 54.75f;
    a.Slit = 5;
    a.DetIndex = 1;
    a.DetName = "PMT";
    return a;
}

// The polariser and detector index keep their defaults, which the expected records spell out as
// zeros. The wavelength is a position for excitation and emission scans, and an offset for
// synchronous ones.
TWaveArmSettings fixedArm(float wavelength)
{
    TWaveArmSettings a;
    a.Slit = 2.5f;
    a.DetName = "Ref";
    a.Wavelength = wavelength;
    return a;
}

// Gives the state that spectralTail and fields describe in bytes; a change here needs the same
// change there. SetScanParameters lays 3 points, so the data must have 3 values.
void fillSpectral(TSpectralScan& s)
{
    s.SetScanParameters(300, 302, 1, 0.25f, 2);
    s.SetLampSource("Xe \xB0");
    s.SetArmSettings(scanArm());
    // The literal is split because a hex escape takes in every hex digit that follows, and C is
    // one.
    s.SetTemperature("\xB0" "C", 21.5f);
    s.SetAxisTitles("Wavelength", "nm", "Counts");
    s.Data() = kData;
    // The record stores the y range, so it has to be brought up to date after the data is set, or
    // the 2 and 8 in fields would not match.
    s.UpdateYRange();
}

// The tail opens with its own version, 110, then dwell time, repeats and lamp. The scanned arm has
// no wavelength, hence nullopt. The temperature value comes before its unit, the reverse of the
// arguments of SetTemperature.
std::string spectralTail()
{
    return Bytes()
        .i32(110).f32(0.25f).i32(2).nul("Xe \xB0")
        .append(armRecord(1, 54.75f, 5, 1, "PMT", std::nullopt))
        .f32(21.5f).nul("\xB0" "C")
        .str();
}

// The flag bytes go reference, scan, second, but SetCorrectionFlags takes scan, second, reference.
// SetCorrectionFlags(false, true, false) is therefore written as corrTail(false, false, true,
// arm). The second correction is the fixed value or the offset array, depending on the class.
std::string corrTail(bool reference, bool scan, bool second, int32_t arm)
{
    return Bytes().i32(110).byte(reference).byte(scan).byte(second).i32(arm).str();
}

// The 2 and 8 are the smallest and largest values of kData, the range UpdateYRange finds in
// fillSpectral.
MeasFields fields(const std::string& typeName, int32_t code)
{
    return {typeName, code, "", 300, 302, "Wavelength", "nm", 2, 8, "Counts"};
}

// Each case pairs a scan built through the setters with bytes put together by hand, so that an
// error made alike in writing and reading still shows. The type name and code appear both in the
// header fields and in the constructor and must agree.
std::vector<RecordCase> recordCases()
{
    std::vector<RecordCase> cases;
    {
        const MeasFields f = fields("Correction Emission Scan", 100);
        cases.push_back({"plain spectral scan", 100, typeid(TSpectralScan),
                         [] {
                             auto s = std::make_unique<TSpectralScan>("corr", 100, "Correction Emission Scan");
                             fillSpectral(*s);
                             return s;
                         },
                         scanRecord(f, "corr", 3, 1, spectralTail(), {kData}), tailStartOf(f, "corr")});
    }
    {
        const MeasFields f = fields("Excitation Scan", 200);
        // After the data come the scan correction, the fixed correction as a single float, and the
        // reference. The reference is last here although its flag is first in the tail. The
        // version in front of the fixed arm, 200, belongs to this class's own part.
        cases.push_back({"excitation scan with all corrections", 200, typeid(TExEmSpectralScan),
                         [] {
                             auto s = std::make_unique<TExEmSpectralScan>("ex", 200, "Excitation Scan");
                             fillSpectral(*s);
                             s->SetCorrectionArm(2);
                             s->SetFixedArmSettings(fixedArm(450));
                             s->ScanCorrection() = kScanCorr;
                             s->Reference() = kReference;
                             s->SetFixedCorrection(0.5f);
                             s->SetCorrectionFlags(true, true, true);
                             return s;
                         },
                         scanRecord(f, "ex", 3, 1,
                                    spectralTail() + corrTail(true, true, true, 2) +
                                        Bytes().i32(200).append(armRecord(0, 0, 2.5f, 0, "Ref", 450.0f)).str(),
                                    {kData, kScanCorr, {0.5f}, kReference}),
                         tailStartOf(f, "ex")});
    }
    {
        const MeasFields f = fields("Emission Scan", 200);
        // Excitation and emission scans share the code 200 and the class, and differ by type name.
        // Only arrays whose flag is set are written, so the single fixed value follows the data
        // directly. The correction arm was not set and is stored as 0.
        cases.push_back({"emission scan with the fixed value only", 200, typeid(TExEmSpectralScan),
                         [] {
                             auto s = std::make_unique<TExEmSpectralScan>("em", 200, "Emission Scan");
                             fillSpectral(*s);
                             s->SetFixedArmSettings(fixedArm(280));
                             s->SetFixedCorrection(0.5f);
                             s->SetCorrectionFlags(false, true, false);
                             return s;
                         },
                         scanRecord(f, "em", 3, 1,
                                    spectralTail() + corrTail(false, false, true, 0) +
                                        Bytes().i32(200).append(armRecord(0, 0, 2.5f, 0, "Ref", 280.0f)).str(),
                                    {kData, {0.5f}}),
                         tailStartOf(f, "em")});
    }
    {
        const MeasFields f = fields("Synchronous Scan", 300);
        // The second correction is a whole array here, one divisor for each point, where an
        // excitation or emission scan has a single value. The class's own part carries version
        // 100, and its arm's wavelength is the offset of 20.
        cases.push_back({"synchronous scan with all corrections", 300, typeid(TSynSpectralScan),
                         [] {
                             auto s = std::make_unique<TSynSpectralScan>("syn", 300, "Synchronous Scan");
                             fillSpectral(*s);
                             s->SetCorrectionArm(1);
                             s->SetOffsetArmSettings(fixedArm(20));
                             s->ScanCorrection() = kScanCorr;
                             s->OffsetCorrection() = kOffsetCorr;
                             s->Reference() = kReference;
                             s->SetCorrectionFlags(true, true, true);
                             return s;
                         },
                         scanRecord(f, "syn", 3, 1,
                                    spectralTail() + corrTail(true, true, true, 1) +
                                        Bytes().i32(100).append(armRecord(0, 0, 2.5f, 0, "Ref", 20.0f)).str(),
                                    {kData, kScanCorr, kOffsetCorr, kReference}),
                         tailStartOf(f, "syn")});
    }
    return cases;
}

} // namespace

TEST(SpectralScanRecord, WritesLayoutAndReadsBackAsItsClass)
{
    expectRecordsRoundTrip(recordCases());
    // The round trip compares bytes and types only; this also looks at the values a reader of the
    // scan gets.
    for (const RecordCase& c : recordCases())
        EXPECT_EQ(static_cast<TScan&>(*readRecord(c.code, c.golden)).Data(), kData) << c.name;
}

// The cases include two records with code 200, and both must come back as TExEmSpectralScan, in
// the order they were stored.
TEST(SpectralScanRecord, ContainerFileReadsEachCodeIntoItsClass)
{
    expectContainerReadsClasses(recordCases(), 1000, "all-spectra.fs");
}

// The cuts run from the first byte of the tail to one byte short of the whole record, so they also
// fall inside the data and correction arrays behind the tail.
TEST(SpectralScanRecord, TruncatedTailIsAnErrorAtEveryByte)
{
    expectTruncatedTailsFail(recordCases());
}

// A plain scan recomputes its range from the data when read, giving 2 and 8, while an excitation
// or emission scan keeps the stored -1 and 99. Stored limits that no data value reaches make the
// two outcomes distinct.
TEST(SpectralScanRecord, ReadingSetsTheRangeOnlyForPlainScans)
{
    // Records whose stored y range differs from their data.
    MeasFields f = fields("Correction Emission Scan", 100);
    f.yMin = -1;
    f.yMax = 99;
    auto plain = readRecord(100, scanRecord(f, "c", 3, 1, spectralTail(), {kData}));
    EXPECT_EQ(plain->GetYMin(), 2);
    EXPECT_EQ(plain->GetYMax(), 8);
    f.typeName = "Emission Scan";
    f.code = 200;
    auto exEm = readRecord(200, scanRecord(f, "e", 3, 1,
                                           spectralTail() + corrTail(false, false, false, 1) +
                                               Bytes().i32(200).append(armRecord(0, 0, 0, 0, "", 1.0f)).str(),
                                           {kData}));
    EXPECT_EQ(exEm->GetYMin(), -1);
    EXPECT_EQ(exEm->GetYMax(), 99);
}

TEST(SpectralScanRecord, OldVersionsReadWithoutTheirLaterFields)
{
    // A version-100 spectral record has no temperature; it is written back
    // as version 110 with temperature 0 and an empty unit.
    const MeasFields f = fields("Correction Emission Scan", 100);
    const std::string arm = armRecord(0, 0, 1, 0, "", std::nullopt);
    // The old tail ends with the arm. A reader that went on to expect a temperature would take the
    // first data values for it.
    const std::string old = scanRecord(f, "c", 3, 1, Bytes().i32(100).f32(0.25f).i32(2).nul("").append(arm).str(), {kData});
    auto read = readRecord(100, old);
    EXPECT_EQ(recordOf(*read),
              scanRecord(f, "c", 3, 1, Bytes().i32(110).f32(0.25f).i32(2).nul("").append(arm).f32(0).nul("").str(), {kData}));

    // A version-100 corrected record has no correction arm; it gets one.
    const MeasFields g = fields("Emission Scan", 200);
    const std::string wave = Bytes().i32(200).append(armRecord(0, 0, 0, 0, "", 300.0f)).str();
    // Each class's part carries a version of its own: here the spectral part is at 110 and the
    // fixed arm's part at 200, while only the correction part between them is old.
    const std::string oldCorr = scanRecord(
        g, "e", 3, 1, spectralTail() + Bytes().i32(100).byte(0).byte(0).byte(0).str() + wave, {kData});
    auto corr = readRecord(200, oldCorr);
    EXPECT_EQ(dynamic_cast<TCorrSpectralScan&>(*corr).GetCorrectionArm(), 0);
    EXPECT_EQ(recordOf(*corr), scanRecord(g, "e", 3, 1, spectralTail() + corrTail(false, false, false, 0) + wave, {kData}));
}

// A flag counts only if its array is there with a value for each point. Otherwise the record would
// announce values it does not hold, and reading would take other bytes for them or run past the
// end.
TEST(SpectralScanRecord, FlagWithoutItsArrayCountsAsClear)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TCorrSpectralScan>()> make;
        int32_t code;
        std::array<bool, 3> kept; // reference, scan, second
    } cases[] = {
        {"excitation scan without its scan correction",
         [] {
             auto s = std::make_unique<TExEmSpectralScan>("e", 200, "Excitation Scan");
             fillSpectral(*s);
             s->Reference() = kReference;
             // The flags are scan, fixed value, reference. The scan flag is set though no array
             // was given, so only the reference flag may survive.
             s->SetCorrectionFlags(true, false, true);
             return s;
         },
         200, {true, false, false}},
        {"synchronous scan with a short offset correction",
         [] {
             auto s = std::make_unique<TSynSpectralScan>("s", 300, "Synchronous Scan");
             fillSpectral(*s);
             s->ScanCorrection() = kScanCorr;
             // One value for three points is as good as none: the second flag must drop out while
             // the scan correction, which has its three values, stays.
             s->OffsetCorrection() = std::vector<float>{1};
             s->SetCorrectionFlags(true, true, false);
             return s;
         },
         300, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = c.make();
        // The stored flags say which corrections the scan has and the applied flags which are in
        // use. Both arrays run reference, scan, second. In a fresh copy the two agree.
        std::array<bool, 3> stored{}, applied{};
        auto copy = CopyScan(*s);
        static_cast<TCorrSpectralScan&>(*copy).GetCorrectionFlags(stored, applied);
        EXPECT_EQ(stored, c.kept);
        EXPECT_EQ(applied, stored);
        // The record written is readable by its layout, to the last byte.
        auto read = readRecord(c.code, recordOf(*s));
        static_cast<TCorrSpectralScan&>(*read).GetCorrectionFlags(stored, applied);
        EXPECT_EQ(stored, c.kept);
    }
}

// Points 301 and 302 are indices 1 and 2 in all four arrays. If only the data were cropped, the
// value at 301 would be divided by the correction that belongs to 300.
TEST(SpectralScan, DroppingPointsMovesEveryCorrectionArray)
{
    TSynSpectralScan s("s", 300, "Synchronous Scan");
    s.SetScanParameters(300, 303, 1, 1, 1);
    s.Data() = std::vector<float>{1, 2, 3, 4};
    s.ScanCorrection() = std::vector<float>{5, 6, 7, 8};
    s.OffsetCorrection() = std::vector<float>{9, 10, 11, 12};
    s.Reference() = std::vector<float>{13, 14, 15, 16};
    s.SetCorrectionFlags(true, true, true);
    s.Crop(301, 302);
    EXPECT_EQ(s.Data(), std::vector<float>({2, 3}));
    EXPECT_EQ(s.ScanCorrection(), std::vector<float>({6, 7}));
    EXPECT_EQ(s.OffsetCorrection(), std::vector<float>({10, 11}));
    EXPECT_EQ(s.Reference(), std::vector<float>({14, 15}));
}

// In a version-200 excitation scan ApplyCorrections returns the data unchanged, while ValueAtX
// divides by the fixed value alone: 8 / 0.5 = 16, with the scan correction of 2 left out. A
// synchronous scan uses both arrays in both calls: 2 / 0.5 / 1 = 4, 8 / 2 / 4 = 1 and 4 / 4 / 2 =
// 0.5.
TEST(SpectralCorrection, CorrectedDataOfEachKind)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TCorrSpectralScan>()> make;
        std::vector<float> corrected;
        float valueAt301;
    } cases[] = {
        {"version-200 excitation scan is drawn as stored; its value divides by the fixed value",
         [] {
             auto s = std::make_unique<TExEmSpectralScan>("e", 200, "Excitation Scan");
             fillSpectral(*s);
             s->ScanCorrection() = kScanCorr;
             s->SetFixedCorrection(0.5f);
             s->SetCorrectionFlags(true, true, false);
             return s;
         },
         kData, 16},
        {"synchronous scan divides by both arrays",
         [] {
             auto s = std::make_unique<TSynSpectralScan>("s", 300, "Synchronous Scan");
             fillSpectral(*s);
             s->ScanCorrection() = kScanCorr;
             s->OffsetCorrection() = kOffsetCorr;
             s->SetCorrectionFlags(true, true, false);
             return s;
         },
         {4, 1, 0.5f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = c.make();
        vexa::FloatArray values;
        s->ApplyCorrections(values);
        EXPECT_EQ(values, c.corrected);
        EXPECT_EQ(s->ValueAtX(301), c.valueAt301);
        // The corrected copy carries the corrections and no flags.
        auto copy = CopyScanCorrected(*s);
        auto& corrected = static_cast<TCorrSpectralScan&>(*copy);
        EXPECT_EQ(corrected.Data(), c.corrected);
        std::array<bool, 3> stored{}, applied{};
        corrected.GetCorrectionFlags(stored, applied);
        // The stored flags are clear as well as the applied ones, so a further correction of the
        // copy has nothing to divide by a second time.
        EXPECT_EQ(stored, (std::array<bool, 3>{}));
        EXPECT_EQ(applied, (std::array<bool, 3>{}));
    }
    // No divisor in these cases is zero, so no message may have come up.
    EXPECT_TRUE(ui.messages().empty());
}

// With the option on, a version-100 scan is divided by both corrections: 2 / 0.5 / 2 = 2, 8 / 2 /
// 2 = 2 and 4 / 4 / 2 = 0.5. With it off, ApplyCorrections returns the stored data.
TEST(SpectralCorrection, OldExcitationScansFollowTheOption)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    vexa::test::FixedModelOptions options;
    for (bool option : {true, false}) {
        SCOPED_TRACE(option);
        options.correctOnOpen = option;
        // A version-100 record read from a file.
        auto s = std::make_unique<TExEmSpectralScan>("e", 200, "Excitation Scan");
        fillSpectral(*s);
        s->ScanCorrection() = kScanCorr;
        s->SetFixedCorrection(2);
        s->SetCorrectionFlags(true, true, false);
        std::string record = recordOf(*s);
        const std::string v200 = Bytes().i32(200).str();
        // The type code in the header is 200 too, so searching for the number alone would find the
        // wrong place. The version together with the default arm after it, all zeros and an empty
        // name, marks the right one; this is why no fixed arm is set above.
        const size_t at = record.find(v200 + armRecord(0, 0, 0, 0, "", 0.0f));
        ASSERT_NE(at, std::string::npos);
        // Both versions are four bytes long, so the header size and all that follows stay valid.
        record.replace(at, 4, Bytes().i32(100).str());
        TMeasContainer container("", 1000, "Multiple Scans");
        container.AddScan(readRecord(200, record));
        // Set after the scan is added, so that the check below sees only what later calls do to
        // it.
        container.Saved = true;
        auto& old = static_cast<TExEmSpectralScan&>(container.GetScan(0));
        vexa::FloatArray values;
        old.ApplyCorrections(values);
        EXPECT_EQ(values, option ? std::vector<float>({2, 2, 0.5f}) : kData);
        // The container counts as changed with the option on or off, even when the values came
        // back as stored.
        EXPECT_FALSE(container.Saved);
        vexa::FloatArray always;
        // This call does not depend on the option and gives the corrected values in both passes.
        old.ApplyCorrectionsAlways(always);
        EXPECT_EQ(always, std::vector<float>({2, 2, 0.5f}));
    }
}

// A divisor of zero or below is skipped and the value kept, so the results are 2, 8 and 4 / 2 / 1
// = 2. Only zero is reported: the -1 at 301 brings no message. Both corrections are zero at 300,
// yet the user is told once.
TEST(SpectralCorrection, ZeroCorrectionIsToldOncePerOperation)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TSynSpectralScan s("s", 300, "Synchronous Scan");
    fillSpectral(s);
    s.ScanCorrection() = std::vector<float>{0, -1, 2};
    s.OffsetCorrection() = std::vector<float>{0, 1, 1};
    s.SetOffsetArmSettings(fixedArm(20));
    s.SetCorrectionFlags(true, true, false);
    vexa::FloatArray values;
    s.ApplyAndClearCorrections(values);
    EXPECT_EQ(values, std::vector<float>({2, 8, 2}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Correction data at 300.00nm is zero");
    EXPECT_EQ(ui.messages()[0].caption, "Error: out of range");
    std::array<bool, 3> stored{}, applied{};
    s.GetCorrectionFlags(stored, applied);
    EXPECT_EQ(applied, (std::array<bool, 3>{}));
    // Clearing takes the corrections out of use but does not forget them: scan and second remain
    // stored, and the reference was never set.
    EXPECT_EQ(stored, (std::array<bool, 3>{false, true, true}));

    // A value at x is one operation too: both corrections zero there, one
    // message.
    ui.clear();
    // The call above switched the corrections off, so they must be switched on again for ValueAtX
    // to meet the zeros.
    s.SetCorrectionFlags(true, true, false);
    EXPECT_EQ(s.ValueAtX(300), 2);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Correction data at 300.00nm is zero");
}

// The peak is sought in the corrected values, 1, 8 / 2 = 4, 4 / 1 = 4 and 2 / 0.5 = 4. Among equal
// values the first wins, which gives 301.
TEST(SpectralCorrection, CorrectedPeakAndPlainCopies)
{
    TSynSpectralScan s("s", 300, "Synchronous Scan");
    s.SetScanParameters(300, 303, 1, 1, 1);
    s.Data() = std::vector<float>{1, 8, 4, 2};
    s.ScanCorrection() = std::vector<float>{1, 2, 1, 0.5f};
    s.SetCorrectionFlags(true, false, false);
    EXPECT_EQ(GetCorrectedPeakX(s), 301); // 4 at 301 and 303: the first

    TSpectralScan plain("p", 100, "Correction Emission Scan");
    fillSpectral(plain);
    auto copy = CopyScanCorrected(plain);
    // A scan of a class without corrections comes through the corrected copy byte for byte the
    // same.
    EXPECT_EQ(recordOf(*copy), recordOf(plain));
}

// Excitation rows come before emission rows whichever arm is scanned; the type name decides
// whether the scanned arm is labelled Ex or Em. A polariser row appears only for an arm with its
// polariser in, which here is the scanned arm alone.
TEST(SpectralScan, InfoRows)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TScan>()> make;
        std::vector<std::string> names;
    } cases[] = {
        {"excitation scan",
         [] {
             auto s = std::make_unique<TExEmSpectralScan>("e", 200, "Excitation Scan");
             fillSpectral(*s);
             s->SetFixedArmSettings(fixedArm(450));
             return s;
         },
         {"Start ", "Stop ", "Step ", "Dwell ", "Repeats ", "ExPol ", "ExSlit ", "Em ", "EmSlit ", "Temp "}},
        {"emission scan",
         [] {
             auto s = std::make_unique<TExEmSpectralScan>("e", 200, "Emission Scan");
             fillSpectral(*s);
             TWaveArmSettings fixed = fixedArm(280);
             // A negative slit means no slit row, so ExSlit is missing from the names expected
             // below.
             fixed.Slit = -1;
             s->SetFixedArmSettings(fixed);
             return s;
         },
         {"Start ", "Stop ", "Step ", "Dwell ", "Repeats ", "Ex ", "EmPol ", "EmSlit ", "Temp "}},
        {"synchronous scan",
         [] {
             auto s = std::make_unique<TSynSpectralScan>("s", 300, "Synchronous Scan");
             fillSpectral(*s);
             s->SetOffsetArmSettings(fixedArm(20));
             return s;
         },
         {"Start ", "Stop ", "Step ", "Dwell ", "Repeats ", "ExPol ", "ExSlit ", "EmOff ", "EmSlit ", "Temp "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names, values;
        c.make()->AddInfoRows(names, values);
        EXPECT_EQ(names, c.names);
    }
    TSpectralScan plain("p", 100, "Correction Emission Scan");
    fillSpectral(plain);
    std::vector<std::string> names, values;
    plain.AddInfoRows(names, values);
    // A plain scan lists its own arm without knowing a fixed one. The slit is shown without a unit
    // and repeats as a whole number, and the lamp and detector have no row.
    EXPECT_EQ(values, (std::vector<std::string>{"300.00nm", "302.00nm", "1.00nm", "0.25s", "2",
                                                "54.75\xB0", "5.00", "21.50\xB0" "C"}));
}
