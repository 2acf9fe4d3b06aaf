// Fixed-wavelength, temperature and time scans: records from their layout,
// reading back by type code, copies, damaged records and legacy transfer.
#include "core/MeasurementFiles.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "core/TTimeScan.h"
#include "core/TVugFile.h"
#include "core/TimeUnits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <typeinfo>

using namespace vexa::test;

namespace {

// The arguments stand in the same order as in armRecord, so an arm set in fillFixed can be
// compared by eye with its expected bytes in fixedTail.
TWaveArmSettings arm(uint8_t polIn, float angle, float slit, uint16_t index, const char* name,
                     float wavelength)
{
    TWaveArmSettings a;
    a.PolIn = polIn;
    a.PolAngle = angle;
    a.Slit = slit;
    a.DetIndex = index;
    a.DetName = name;
    a.Wavelength = wavelength;
    return a;
}

// The fixed-wavelength part every case shares: source "nF \xB5", excitation
// arm at 280 nm with its polariser in at 90, emission arm 2 at 450 nm on
// detector 1, stored flags reference and emission, factors 0.5 and 2.
void fillFixed(TFixedWaveScan& s)
{
    s.SetSourceName("nF \xB5");
    s.SetExArmSettings(arm(1, 90, 2.5f, 0, "Ref", 280));
    s.SetEmArmSettings(arm(0, 0, 4, 1, "PMT", 450));
    s.SetEmArm(2);
    // The one false comes first here but second in the bytes 1, 0, 1 that fixedTail expects: the
    // setter does not take the flags in the order in which they are stored.
    s.SetCorrectionFlags(false, true, true);
    s.SetExFactor(0.5f);
    s.SetEmFactor(2);
    s.SetAxisTitles("Time", "ns", "Counts");
}

// The bytes expected for what fillFixed sets, written out by hand so that the writer is not
// checked against itself. A value changed in one must be changed in the other. The axis titles are
// missing here because they belong to the common fields, see timeFields.
std::string fixedTail()
{
    return Bytes()
        .i32(100)
        .nul("nF \xB5")
        .append(armRecord(1, 90, 2.5f, 0, "Ref", 280.0f))
        .append(armRecord(0, 0, 4, 1, "PMT", 450.0f))
        .i32(2)
        .byte(1).byte(0).byte(1) // reference, excitation, emission
        .f32(0.5f).f32(2)
        .i32(0)
        .str();
}

// A lamp block with the nanosecond part filled and one microsecond field set as well. The extra
// field lets the tests see whether storing or copying one kind drags the other kind's part along.
TLampSettingsBlock nsBlock()
{
    TLampSettingsBlock b{};
    b.EHT = 6.5f;
    b.Frequency = 40;
    b.FrequencyReadBack = 39.5f;
    b.Gap = 0.75f;
    b.GasLength = 3;
    // Three characters for a GasLength of 3. The other two of the five stay zero from the
    // initialiser, and nsPart expects them in the record too.
    std::memcpy(b.Gas.data(), "H2\xB5", 3);
    b.Iris = 12;
    b.UsFrequency = 77; // another kind's part: never stored with kind 1
    return b;
}

// The stored form of nsBlock for lamp kind 1: four reals (16 bytes), the gas length, five gas
// characters whatever the length says, and the iris, 26 bytes in all. The count 5 is passed to raw
// because the text holds NULs.
std::string nsPart()
{
    return Bytes().f32(6.5f).f32(40).f32(39.5f).f32(0.75f).byte(3).raw("H2\xB5\0\0", 5).f32(12).str();
}

// The TTimeScan tail before the data.
std::string timeTail(uint8_t statistics, uint8_t lampKind, const std::string& lampPart,
                     uint8_t tcspcKind, const std::string& range, const std::string& delay)
{
    // The lamp part follows its kind byte with no length of its own, so a reader has to know the
    // size from the kind: 26 bytes for 1, 8 for 2 and none for the other kinds used here. The 3 is
    // the repeat count given to SetTimeAxis in fillTime.
    return Bytes()
        .append(fixedTail())
        .i32(100).i32(3).f32(120.5f).byte(statistics).f32(293.5f).nul(" K ")
        .byte(lampKind).append(lampPart)
        .byte(tcspcKind).nul(range).nul(delay)
        .str();
}

// Four points, as many as fillTime puts on the axis. The smallest and largest count, 1 and 16, are
// the y limits in timeFields, and the unsorted order shows up points that change places.
const std::vector<float> kCounts{4, 16, 9, 1};
const std::vector<float> kVariances{2, 4, 3, 1};

// Fills a decay to match timeTail and timeFields. Variances are set for statistics 2 alone, one
// for each count; a decay of that kind with too few of them refuses to be written.
void fillTime(TTimeScan& s, uint8_t statistics, uint8_t lampKind)
{
    fillFixed(s);
    s.SetTimeAxis(4, 3, 0.5f, 2, 12);
    s.SetAcqTime(120.5f);
    s.SetTemperature(" K ", 293.5f);
    s.SetStatistics(statistics);
    s.SetLampBlock(lampKind, nsBlock());
    s.Data() = kCounts;
    if (statistics == 2)
        s.SecondData() = kVariances;
    // Has to come after the counts are set, since the record's y limits of 1 and 16 are worked out
    // from them.
    s.UpdateYRange();
}

// The common fields that go with fillTime. Four points from 0 in steps of 0.5 end at 0 + 3 * 0.5 =
// 1.5, the x maximum here.
MeasFields timeFields(const std::string& typeName, int32_t code)
{
    return {typeName, code, "", 0, 1.5f, "Time", "ns", 1, 16, "Counts"};
}

// Each case pairs a maker, which builds a new scan whenever it is called, with the record expected
// from it and the offset at which the class's own tail begins. The expected type is the one that
// reading by the code must give.
std::vector<RecordCase> recordCases()
{
    std::vector<RecordCase> cases;
    {
        // This case has to stay first: LampGasLengthIsClampedToItsField takes element 0 and looks
        // for the nanosecond lamp part in it.
        const MeasFields f = timeFields("Time Scan", 5000);
        cases.push_back({"decay with variances and nanosecond lamp", 5000, typeid(TTimeScan),
                         [] {
                             auto s = std::make_unique<TTimeScan>("decay", 5000, "Time Scan");
                             fillTime(*s, 2, 1);
                             s->SetTcspcProperties(0, "50ns", "10ns");
                             return s;
                         },
                         scanRecord(f, "decay", 4, 0.5f, timeTail(2, 1, nsPart(), 0, "50ns", "10ns"),
                                    {kCounts, kVariances}),
                         tailStartOf(f, "decay")});
    }
    {
        // The scan is made as a TKineticScan but carries code 5000 like a time scan, so it is
        // expected back as a TTimeScan. The type name in the header is what still tells the two
        // apart. The timing kind is left unset and stored as 2 with two empty texts.
        const MeasFields f = timeFields("Kinetic Scan", 5000);
        cases.push_back({"kinetic scan, Gaussian, no lamp", 5000, typeid(TTimeScan),
                         [] {
                             auto s = std::make_unique<TKineticScan>("kin");
                             fillTime(*s, 1, 0);
                             return s;
                         },
                         scanRecord(f, "kin", 4, 0.5f, timeTail(1, 0, "", 2, "", ""), {kCounts}),
                         tailStartOf(f, "kin")});
    }
    {
        const MeasFields f = timeFields("Anisotropy Time Scan", 5100);
        // Captured by value in the maker below, because the maker is called after this block has
        // ended.
        TLampSettingsBlock us{};
        us.UsFrequency = 250000;
        us.UsSpare = -3;
        cases.push_back({"anisotropy decay with microsecond lamp", 5100, typeid(TTimeAnisoScan),
                         [us] {
                             auto s = std::make_unique<TTimeAnisoScan>("r(t)", 5100, "Anisotropy Time Scan");
                             fillTime(*s, 2, 2);
                             // Replaces the block that fillTime has just set, whose microsecond
                             // part would be stored as 77 and 0 instead of 250000 and -3.
                             s->SetLampBlock(2, us);
                             s->SetTcspcProperties(1, "", "5\xB5s");
                             s->SetGFactor(1.25f);
                             return s;
                         },
                         scanRecord(f, "r(t)", 4, 0.5f,
                                    timeTail(2, 2, Bytes().i32(250000).i32(-3).str(), 1, "", "5\xB5s") +
                                        Bytes().i32(100).f32(1.25f).str(),
                                    {kCounts, kVariances}),
                         tailStartOf(f, "r(t)")});
    }
    {
        const MeasFields f = timeFields("Temperature Time Scan", 7000);
        cases.push_back({"temperature-series decay keeps B, C, A", 7000, typeid(TLifetimeTempScan),
                         [] {
                             auto s = std::make_unique<TLifetimeTempScan>("T1", 7000, "Temperature Time Scan");
                             fillTime(*s, 2, 7); // an unknown lamp kind stores no part
                             // Three different values, so that the stored order 2, 3, 1 gives away
                             // a swapped pair.
                             s->ReservedA = 1;
                             s->ReservedB = 2;
                             s->ReservedC = 3;
                             return s;
                         },
                         scanRecord(f, "T1", 4, 0.5f,
                                    timeTail(2, 7, "", 2, "", "") + Bytes().i32(100).i32(2).i32(3).i32(1).str(),
                                    {kCounts, kVariances}),
                         tailStartOf(f, "T1")});
    }
    {
        // Not a decay, so its tail is fixedTail and its own fields without timeTail. From 285 to
        // 300 in steps of 5 there are four points, one for each of kCounts.
        const MeasFields f{"Temperature Scan", 400, "", 285, 300, "Temperature", "K", 1, 16, "Counts"};
        cases.push_back({"temperature scan stores its dwell last", 400, typeid(TTemperatureScan),
                         [] {
                             auto s = std::make_unique<TTemperatureScan>("temp", 400, "Temperature Scan");
                             fillFixed(*s);
                             // Overrides the "Time" and "ns" that fillFixed has set; the header
                             // fields above expect the temperature titles.
                             s->SetAxisTitles("Temperature", "K", "Counts");
                             s->SetParameters(285, 300, 5, 0.25f, 60, 1.5f, true);
                             s->Data() = kCounts;
                             s->UpdateYRange();
                             return s;
                         },
                         // A temperature scan writes its HeaderSize as it stands: 0 when new.
                         scanRecord(f, "temp", 4, 5,
                                    fixedTail() + Bytes().i32(100).f32(0.25f).i32(60).f32(1.5f).str(),
                                    {kCounts}, 0),
                         tailStartOf(f, "temp")});
    }
    return cases;
}

} // namespace

TEST(TimeScanRecord, WritesLayoutAndReadsBackAsItsClass)
{
    expectRecordsRoundTrip(recordCases());
    // Reading copies the stored correction flags into the applied ones.
    for (const RecordCase& c : recordCases()) {
        auto read = readRecord(c.code, c.golden);
        std::array<bool, 3> stored{}, applied{};
        // The fixture has one flag off and two on, so applied flags left all false or all true
        // after reading would not match the stored ones.
        dynamic_cast<TFixedWaveScan&>(*read).GetCorrectionFlags(stored, applied);
        EXPECT_EQ(applied, stored) << c.name;
        EXPECT_EQ(static_cast<TScan&>(*read).Data(), kCounts) << c.name;
    }
}

// The five cases carry four codes, with 5000 used by both the time and the kinetic scan, and the
// code decides the class that comes back.
TEST(TimeScanRecord, ContainerFileReadsEachCodeIntoItsClass)
{
    expectContainerReadsClasses(recordCases(), 1500, "all-decays.fl");
}

TEST(TimeScanRecord, TruncatedTailIsAnErrorAtEveryByte)
{
    expectTruncatedTailsFail(recordCases());
}

TEST(TimeScanRecord, DamagedHeaderValuesAreRefusedOrTold)
{
    // A decay container as the program saves it; then one header value at
    // a time patched to an infinity or a NaN where the layout puts it.
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    const std::string path = tempPath("decay.fl");
    {
        TMeasContainer c("", 1500, "Multiple Time Scan");
        c.SetAxisTitles("Time", "ns", "Counts");
        auto s = std::make_unique<TTimeScan>("decay", 5000, "Time Scan");
        fillTime(*s, 0, 1);
        c.AddScan(std::move(s));
        // Takes the container's limits from its one scan. The offset checks below rely on this:
        // they look for 1.5 and 16 in the container's record as well as in the decay's.
        c.UpdateXRange();
        c.UpdateYRange();
        ASSERT_TRUE(c.SaveAs(path));
    }
    const std::string saved = readFile(path);
    // The container record: "QAZ Multiple Time Scan" NUL CR LF, code, empty
    // comment, header size, version, then x minimum and maximum, "Time" and
    // "ns", y minimum and maximum, "Counts", version and scan count; the
    // decay's record follows with the same fields before its own.
    const size_t containerXMax = 23 + 2 + 4 + 1 + 4 + 4 + 4;
    // From 42: the x maximum (4), "Time" and "ns" with their NULs (5 and 3) and the y minimum (4),
    // which gives 58.
    const size_t containerYMax = containerXMax + 4 + 5 + 3 + 4;
    // From 58: the y maximum (4), "Counts" with its NUL (7), the version and the scan count (4
    // each), which gives 77.
    const size_t scanStart = containerYMax + 4 + 7 + 4 + 4;
    // From 77: the 14 bytes of "QAZ Time Scan" with its NUL, then the same steps as in the
    // container's record, which gives 110.
    const size_t scanXMax = scanStart + 14 + 2 + 4 + 1 + 4 + 4 + 4;
    // Copied out with memcpy because the reals do not lie on 4-byte boundaries, the first being at
    // 42.
    auto at = [&](size_t offset) {
        float v;
        std::memcpy(&v, saved.data() + offset, 4);
        return v;
    };
    // The offsets are counted by hand, so they are checked against known values of the sound file
    // before anything is patched. After a change of layout or type name the test stops here and
    // does not damage some other field.
    ASSERT_EQ(at(42), 1.5f);
    ASSERT_EQ(containerXMax, 42u);
    ASSERT_EQ(at(containerYMax), 16.0f);
    ASSERT_EQ(at(scanXMax), 1.5f);
    ASSERT_EQ(saved.substr(scanStart, 14), std::string("QAZ Time Scan\0", 14));
    // The acquisition time and the temperature are the only such values.
    auto unique = [&](float v) {
        const std::string bytes(reinterpret_cast<const char*>(&v), 4);
        const size_t found = saved.find(bytes);
        // The first and last match must be the same place. With a second match the patch could
        // land in a field other than the one the expected message names.
        EXPECT_EQ(saved.rfind(bytes), found);
        return found;
    };
    const size_t acqTime = unique(120.5f);
    const size_t temperature = unique(293.5f);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, float>> patches;
        std::string told; // after "File <path> "; empty: nothing told
        bool opens;
    };
    // An infinite end in the decay's own record refuses the file, and the message then speaks of
    // that alone, even when the container's end is damaged too. Bad container limits, acquisition
    // times and temperatures are told and the file still opens. The last row patches the
    // temperature first, yet the acquisition time is told first: the message does not follow the
    // order of the patches.
    const Case cases[] = {
        {"as saved", {}, "", true},
        {"decay's end", {{scanXMax, inf}}, "failed to load.\nDamaged record: scan 'decay' has the end inf", false},
        {"both ends", {{containerXMax, inf}, {scanXMax, inf}},
         "failed to load.\nDamaged record: scan 'decay' has the end inf", false},
        {"container's end", {{containerXMax, inf}},
         "holds values that are not finite numbers.\nContainer: the x maximum is inf.", true},
        {"container's y maximum", {{containerYMax, nan}},
         "holds values that are not finite numbers.\nContainer: the y maximum is nan.", true},
        {"acquisition time", {{acqTime, inf}},
         "holds values that are not finite numbers.\nScan 'decay': the acquisition time is inf.", true},
        {"temperature", {{temperature, -inf}, {acqTime, nan}},
         "holds values that are not finite numbers.\nScan 'decay': the acquisition time is nan.\n"
         "Scan 'decay': the temperature is -inf.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the sound bytes, so that damage does not add up from case to case.
        // Each patch replaces 4 bytes by 4, which keeps the other offsets valid.
        std::string bytes = saved;
        for (const auto& [offset, value] : c.patches)
            bytes.replace(offset, 4, std::string(reinterpret_cast<const char*>(&value), 4));
        writeFile(path, bytes);
        // Without this the count of messages below would include those of earlier cases.
        ui.clear();
        std::vector<std::string> paths{path};
        const auto shown = OpenMeasurementFiles(paths, false);
        EXPECT_EQ(shown.size(), c.opens ? 1u : 0u);
        if (c.told.empty()) {
            EXPECT_TRUE(ui.messages().empty());
        } else {
            // One message for the whole file, even when two values in it are bad.
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.toStdString(), "File " + path + " " + c.told);
            EXPECT_EQ(ui.messages()[0].caption, "Load measurement");
        }
        // A failed EXPECT on the count does not end the test, so the list is checked again before
        // its first element is used.
        if (c.opens && !shown.empty()) {
            // The values are kept as read, the decay whole.
            const auto& decay = dynamic_cast<const TTimeScan&>(shown[0]->GetScan(0));
            EXPECT_EQ(decay.Data(), kCounts);
            // Holds for the damaged container limits too: an infinite x maximum there does not
            // spread to the scan.
            EXPECT_EQ(decay.GetXMax(), 1.5f);
        }
    }
}

TEST(TimeScanRecord, LampGasLengthIsClampedToItsField)
{
    // A damaged length byte of 200 before the 5 gas characters.
    std::string golden = recordCases()[0].golden;
    const std::string part = nsPart();
    const size_t at = golden.find(part);
    // Stops the test if the part is missing, as npos + 16 would wrap round to 15 and overwrite a
    // byte of the header.
    ASSERT_NE(at, std::string::npos);
    // The length byte follows the four reals of the lamp part, hence 16.
    golden[at + 16] = static_cast<char>(200);
    auto read = readRecord(5000, golden);
    const auto& t = dynamic_cast<TTimeScan&>(*read);
    // 200 is cut to 5, the size of the gas field. The text below then has all five characters, the
    // two NULs included, where the undamaged length of 3 would end it before them.
    EXPECT_EQ(t.GetLampBlock().GasLength, 5);
    EXPECT_EQ(vexa::LampGas(t.GetLampBlock()), std::string("H2\xB5\0\0", 5));
}

TEST(TimeScanRecord, MissingVariancesRefuseToWrite)
{
    TTimeScan s("decay", 5000, "Time Scan");
    fillTime(s, 2, 0);
    // Leaves two variances for four counts. The write must throw rather than store a second block
    // that does not match the points.
    s.SecondData().resize(2);
    EXPECT_THROW(recordOf(s), vexa::Exception);
}

// Goes through a written and reread record, so that the stored start and point count are tested
// along with the data. Were the counts cropped alone, 16 would stand beside the variance 2 of the
// first point instead of its own 4.
TEST(TimeScanRecord, CroppedDecayKeepsEachVarianceWithItsPoint)
{
    // Points at 0, 0.5, 1 and 1.5 ns; the crop keeps 0.5 and 1 ns.
    for (const RecordCase& c : recordCases()) {
        std::unique_ptr<TScan> scan = c.make();
        auto* decay = dynamic_cast<TTimeScan*>(scan.get());
        // The cast gives null for the temperature scan, which is no TTimeScan, and the kinetic
        // scan has statistics 1. The three cases left are those with variances.
        if (!decay || decay->GetStatistics() != 2)
            continue;
        SCOPED_TRACE(c.name);
        decay->Crop(0.5f, 1.0f);
        const auto read = readRecord(c.code, recordOf(*decay));
        const auto& back = dynamic_cast<const TTimeScan&>(*read);
        EXPECT_EQ(back.GetPointCount(), 2);
        EXPECT_EQ(back.GetXMin(), 0.5f);
        EXPECT_EQ(back.Data(), std::vector<float>({16, 9}));
        EXPECT_EQ(back.SecondData(), std::vector<float>({4, 3}));
    }
}

// A return of 0 means a new block of zeros, one for each point. A point count of zero or above
// MaxPoints gives -1 and no data, and data already present gives -2 and is left as it was.
TEST(TimeScan, AllocateData)
{
    struct Case {
        const char* name;
        int32_t points;
        bool holdsData;
        int result;
    } cases[] = {
        {"no points", 0, false, -1},
        {"more than a decay holds", TTimeScan::MaxPoints + 1, false, -1},
        {"the largest decay", TTimeScan::MaxPoints, false, 0},
        {"already allocated", 4, true, -2},
        {"fresh", 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTimeScan s("d", 5000, "Time Scan");
        s.SetTimeAxis(c.points, 1, 0.5f, 1, 0);
        // Sevens, because zeros would look the same as a block that had been allocated afresh.
        if (c.holdsData)
            s.Data() = std::vector<float>(4, 7.0f);
        EXPECT_EQ(s.AllocateData(), c.result);
        if (c.result == 0)
            EXPECT_EQ(s.Data(), std::vector<float>(static_cast<size_t>(c.points), 0.0f));
        else if (c.holdsData)
            EXPECT_EQ(s.Data(), std::vector<float>(4, 7.0f));
        else
            EXPECT_TRUE(s.Data().empty());
    }
}

TEST(TimeScan, TimeAxisAndSettings)
{
    TTimeScan s("d", 5000, "Time Scan");
    s.SetTimeAxis(1024, 5, 0.025f, 2, 3.5f);
    EXPECT_EQ(s.GetPointCount(), 1024);
    EXPECT_EQ(s.GetXMin(), 0);
    // The last point lies at step * (points - 1), not at step * points.
    EXPECT_FLOAT_EQ(s.GetXMax(), 0.025f * 1023);
    EXPECT_EQ(s.GetRepeats(), 5);
    EXPECT_EQ(s.GetEmArm(), 2);
    EXPECT_EQ(s.GetIrisSetting(), 3.5f);
    EXPECT_EQ(s.GetTcspcKind(), 2);
    EXPECT_EQ(s.GetStoredPlotKind(), 2);
    // The result is the number of points: 0, 2, 4, 6, 8 and 10 make 6.
    EXPECT_EQ(s.SetRangeAndRepeats(0, 10, 2, 7), 6);

    // The card's setup record: kind from its third word, texts up to NUL.
    TLifetimeSetupParams card{};
    // A 7 in this word gives kind 2, while the kept card setup still holds the 7 as it came. The 1
    // set further down gives kind 1.
    card.Reserved = 7;
    // With no NUL in the field the text has to end at the field's own size and must not run on
    // into what follows.
    std::memset(card.TACSetting, 'x', sizeof card.TACSetting); // no NUL: 21 characters
    std::strcpy(card.DelayText, "12ns");
    s.SetTcspcSettings(card);
    EXPECT_EQ(s.GetTcspcKind(), 2);
    EXPECT_EQ(s.GetTcspcProperties().RangeText, std::string(21, 'x'));
    EXPECT_EQ(s.GetTcspcProperties().DelayText, "12ns");
    EXPECT_EQ(s.GetCardSetup().Reserved, 7u);
    card.Reserved = 1;
    s.SetTcspcSettings(card);
    EXPECT_EQ(s.GetTcspcKind(), 1);
}

TEST(TimeScan, LampBlockParts)
{
    // Kind 1 takes 4 * 4 + 1 + 5 + 4 = 26 bytes, as in nsPart, and kind 2 two 4-byte words. The
    // other kinds store nothing.
    EXPECT_EQ(std::vector<int>({LampBlockSize(0), LampBlockSize(1), LampBlockSize(2), LampBlockSize(3)}),
              std::vector<int>({0, 26, 8, 0}));
    const TLampSettingsBlock source = nsBlock(); // both parts set
    for (int kind : {0, 1, 2, 9}) {
        SCOPED_TRACE(kind);
        TLampSettingsBlock target;
        // The -1 in one field of each part shows whether a part that was not asked for has been
        // overwritten. For kind 2 the spare word must turn from -1 to the source's 0, so zeros are
        // copied as well.
        target.Iris = -1;
        target.UsSpare = -1;
        CopyLampBlock(source, target, kind);
        EXPECT_EQ(vexa::LampBlockPart(target, 1), kind == 1 ? nsPart() : vexa::LampBlockPart(TLampSettingsBlock{.Iris = -1}, 1));
        EXPECT_EQ(target.UsFrequency, kind == 2 ? 77 : 0);
        EXPECT_EQ(target.UsSpare, kind == 2 ? 0 : -1);
    }
    // The fake is not passed to FillLampSettingsBlock, so it has to exist, with its readings set,
    // before the calls.
    FakeInstrument hw;
    hw.nsLamp = {6.8f, 20, 19.5f, 0.5f, "Nitrogen"};
    TLampSettingsBlock b{};
    FillLampSettingsBlock(b, 1, 4.5f);
    EXPECT_EQ(b.EHT, 6.8f);
    EXPECT_EQ(b.FrequencyReadBack, 19.5f);
    // "Nitrogen" is cut to the five characters that the gas field holds.
    EXPECT_EQ(vexa::LampGas(b), "Nitro");
    EXPECT_EQ(b.Iris, 4.5f);
    // Without fine the frequency is rounded to a whole number, halves to even: 2.5 gives 2 and 3.5
    // gives 4. With fine 2.5 gives 250000, but 0.04 gives 0 and not 4000, so the word is not
    // simply the frequency times 100000.
    struct UsCase {
        float frequency;
        bool fine;
        int32_t word;
    } us[] = {{2.5f, true, 250000}, {2.5f, false, 2}, {3.5f, false, 4}, {0.04f, true, 0}};
    for (const UsCase& c : us) {
        hw.usLamp = {c.frequency, c.fine};
        FillLampSettingsBlock(b, 2, 0);
        EXPECT_EQ(b.UsFrequency, c.word) << c.frequency << " fine " << c.fine;
        EXPECT_EQ(b.UsSpare, 0);
    }
    // Both parts are kept for comparison, because kind 0 must leave the whole block alone, the
    // iris of 1 passed below included.
    const std::string before = vexa::LampBlockPart(b, 1) + vexa::LampBlockPart(b, 2);
    FillLampSettingsBlock(b, 0, 1);
    EXPECT_EQ(vexa::LampBlockPart(b, 1) + vexa::LampBlockPart(b, 2), before);
}

TEST(TimeScanVug, ImportTakesLampAndTimingFromTheLampText)
{
    // The lamp text decides the source name, the lamp kind and the timing kind. An empty text
    // gives "External" with no lamp and no timing texts, and a leading \xE6 becomes \xB5. The
    // literals are split before the F because F is a hex digit and would be read as part of the
    // escape.
    struct Case {
        std::string lampText;
        std::string source;
        uint8_t lampKind;
        uint8_t tcspcKind;
        std::string range, delay;
    } cases[] = {
        {"", "External", 0, 2, "", ""},
        {"\xE6" "F", "\xB5" "F", 2, 1, "", "2.5\xB5s"},
        {"nF", "nF", 1, 0, "50.0ns", "2.5\xB5s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TVugFile vug;
        vug.XStart = 0;
        vug.XEnd = 1;
        vug.DerivedStep = 0.5f;
        vug.DataBlock = {1, 2, 3};
        vug.SecondDataBlock = {4, 5, 6};
        // -1 marks a second block of variances and is read as statistics 2.
        // ExportWritesStatisticsAndSecondBlock checks the same pairing the other way.
        vug.DataFlag = -1;
        vug.AcqTime = 30;
        // The positions are byte offsets into the record's extension block. The 50 at 48 comes
        // back as the range "50.0ns" and 2500 as the delay "2.5\xB5s", so the unit changes with
        // the size of the value.
        auto putFloat = [&](int at, float v) { std::memcpy(vug.ExtBlock.data() + at, &v, 4); };
        putFloat(4, 450);
        putFloat(28, 2.5f); // repeats, halves to even
        putFloat(40, 3.5f);
        putFloat(44, 2500);
        putFloat(48, 50);
        putFloat(52, 2500);
        std::memcpy(vug.ExtBlock.data() + 83, "H  ", 3);
        std::memcpy(vug.ExtBlock.data() + 86, c.lampText.data(), c.lampText.size());
        TTimeScan s("", 5000, "Time Scan");
        s.ImportVugRecord(vug);
        EXPECT_EQ(s.GetSourceName(), c.source);
        EXPECT_EQ(s.GetLampKind(), c.lampKind);
        EXPECT_EQ(s.GetTcspcKind(), c.tcspcKind);
        EXPECT_EQ(s.GetTcspcProperties().RangeText, c.range);
        EXPECT_EQ(s.GetTcspcProperties().DelayText, c.delay);
        EXPECT_EQ(s.GetStatistics(), 2);
        EXPECT_EQ(s.SecondData(), std::vector<float>({4, 5, 6}));
        EXPECT_EQ(s.GetRepeats(), 2);
        EXPECT_EQ(s.GetEmArm(), 1);
        EXPECT_EQ(s.GetEmWavelength(), 450);
        EXPECT_EQ(s.GetEmArmSettings().PolAngle, 90);
        EXPECT_EQ(s.GetTemperatureUnit(), "\xB0" "C");
        // The lamp block is checked for the part that belongs to the kind; "External" has none.
        if (c.lampKind == 2) {
            EXPECT_EQ(s.GetLampBlock().UsFrequency, 4); // round(3.5)
        } else if (c.lampKind == 1) {
            EXPECT_EQ(s.GetLampBlock().EHT, 2500);
        }
    }
}

// FileType is set to 9 beforehand to show what the export does with it: a successful one sets it
// to 0, a refused one leaves the 9.
TEST(TimeScanVug, ExportWritesStatisticsAndSecondBlock)
{
    vexa::test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    struct Case {
        uint8_t statistics;
        int16_t flag;
        bool secondBlock;
    } cases[] = {{0, 0, false}, {1, 1, false}, {2, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statistics);
        TTimeScan s("d", 5000, "Time Scan");
        fillTime(s, c.statistics, 0);
        TVugFile vug;
        vug.FileType = 9;
        ASSERT_TRUE(s.ExportVugRecord(vug));
        EXPECT_EQ(vug.FileType, 0);
        EXPECT_EQ(vug.DataFlag, c.flag);
        EXPECT_EQ(vug.AcqTime, 120.5f);
        EXPECT_EQ(vug.SecondDataBlock, c.secondBlock ? kVariances : std::vector<float>());
    }
    TTimeScan big("d", 5000, "Time Scan");
    // 4097 points are too many for this export, although AllocateData accepts them for a decay.
    big.SetTimeAxis(4097, 1, 1, 1, 0);
    big.AllocateData();
    TVugFile vug;
    vug.FileType = 9;
    EXPECT_FALSE(big.ExportVugRecord(vug));
    EXPECT_EQ(vug.FileType, 9);
    // The messages are not cleared in this test, so a count of 1 also shows that the three
    // successful exports said nothing.
    EXPECT_EQ(ui.messages().size(), 1u);
}
