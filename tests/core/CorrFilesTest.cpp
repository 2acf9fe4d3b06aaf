// Correction files: which files are accepted, the curve's values, the
// registry set, and the correction factors of fixed-wavelength scans.
#include "platform/Registry.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "core/TCorrFiles.h"
#include "core/TTimeScan.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace vexa::test;

namespace {

// A spectral scan record (code 100) from `start` nm in 1 nm steps (or the
// step and stop given, which are stored as they stand).
std::string curveRecord(float start, const std::vector<float>& values, int32_t code = 100,
                        float step = 1, std::optional<float> storedStop = std::nullopt)
{
    // The computed stop assumes 1 nm steps whatever `step` is: five values from 298 end at 298 + 4
    // = 302. A caller that passes another step should pass the stop as well.
    const float stop = storedStop.value_or(start + static_cast<float>(values.size() - 1));
    // Both iterators are dereferenced for the record's Y range, so `values` must not be empty.
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const MeasFields f{"Correction Emission Scan", code, "", start, stop, "Wavelength", "nm", *lo, *hi, ""};
    const std::string tail = Bytes()
                                 .i32(110).f32(1).i32(1).nul("")
                                 .append(armRecord(0, 0, 0, 0, "", std::nullopt))
                                 .f32(0).nul("")
                                 .str();
    // Only code 100 is given its data block. For the other codes the record ends before any data,
    // though the point count passed is still that of `values`.
    return scanRecord(f, "curve", static_cast<int32_t>(values.size()), step, tail,
                      code == 100 ? std::vector<std::vector<float>>{values} : std::vector<std::vector<float>>{});
}

// Writes a container with the given records and returns its path. The header's count is the size
// of `scans`, so it agrees with the records even when one of them is cut short. `code` selects the
// kind of container: 1000 is accepted as spectral, 1500 is refused as time-domain.
std::string corFile(const std::string& name, const std::vector<std::string>& scans, int32_t code = 1000)
{
    const MeasFields container{"Multiple Correction Scans", code, "", 0, 0, "", "", 0, 100, ""};
    const std::string path = tempPath(name);
    writeFile(path, containerFile(container, static_cast<int32_t>(scans.size()), scans));
    return path;
}

// 298 .. 302 nm: 2.0 at 300 nm, 4.0 at 301 nm, peak 8.0.
const std::vector<float> kCurve{1, 1, 2, 4, 8};

} // namespace

// A file that can be read but doesn't suit makes LoadFromFile return false; damaged files, which
// throw, are tested separately below.
TEST(CorrFile, AcceptsOneSpectralScanInASpectralContainer)
{
    const std::string good = corFile("good.COR", {curveRecord(298, kCurve)});
    struct Case {
        const char* name;
        std::string path;
        bool accepted;
    } cases[] = {
        {"one spectral scan", good, true},
        {"two scans", corFile("two.COR", {curveRecord(298, kCurve), curveRecord(298, kCurve)}), false},
        // Told as it is read; the curve before it is not the file's whole.
        {"a second record of no known class",
         corFile("unknown.COR", {curveRecord(298, kCurve), curveRecord(298, kCurve, 4242)}), false},
        {"a scan of another code", corFile("temp.COR", {curveRecord(298, kCurve, 9100)}), false},
        {"a time-domain container", corFile("time.COR", {curveRecord(298, kCurve)}, 1500), false},
        {"no file", tempPath("missing.COR"), false},
        {"no path", "", false},
    };
    ScriptedUi ui;
    // Without scripted answers, the message about the unknown record still has to be answered for
    // the load to go on.
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCorrFile file;
        // Loading the good file first gives each refusal something to preserve: a refused load
        // must leave this path and curve, not an empty object.
        ASSERT_TRUE(file.LoadFromFile(good));
        // Messages are counted from here, so that those of the previous case don't add to this
        // one's.
        ui.clear();
        EXPECT_EQ(file.LoadFromFile(c.path), c.accepted);
        // Only the record of no known class is told, as it is read.
        if (std::string(c.name) == "a second record of no known class") {
            // The message names the file without folder or extension, and the code that
            // curveRecord() put in the second record.
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.toStdString(), "File: \"unknown\" illegal MeasurementType 4242");
        } else {
            EXPECT_TRUE(ui.messages().empty());
        }
        // A refused file keeps the previous curve and path.
        EXPECT_EQ(file.GetFileName(), c.accepted ? c.path : good);
        // Holds for accepted and refused files alike, since the one accepted file is the same one
        // that was loaded before.
        EXPECT_EQ(file.Data(), kCurve);
        EXPECT_EQ(file.GetYMax(), 8);
        // After the load the curve belongs to no container, although it was read from inside one.
        EXPECT_EQ(file.GetContainer(), nullptr);
    }
}

TEST(CorrFile, DamagedFileIsAnErrorAndKeepsTheCurve)
{
    const std::string record = curveRecord(298, kCurve);
    // Dropping the last three bytes ends the file inside the record, while the container header
    // still announces one scan.
    const std::string path = corFile("short.COR", {record.substr(0, record.size() - 3)});
    TCorrFile file;
    // Damage is an exception, not a false result. Nothing was loaded before, so the object must
    // still be empty afterwards, without a path or points from the partial read.
    EXPECT_THROW(file.LoadFromFile(path), EInOutError);
    EXPECT_EQ(file.GetFileName(), "");
    EXPECT_EQ(file.GetPointCount(), 0);
}

TEST(CorrFile, StartStopOrStepThatIsNoNumberIsADamagedFile)
{
    // Every look-up or range check on such a curve would raise an invalid
    // operation or fail.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // The order here is start, step, stop, as in the rows below.
        float start, step, stop;
    } cases[] = {{"NaN start", nan, 1, 302},         {"NaN step", 298, nan, 302},
                 {"infinite start", inf, 1, 302},    {"infinite step", 298, inf, 302},
                 {"NaN stop", 298, 1, nan},          {"infinite stop", 298, 1, inf},
                 {"minus infinite stop", 298, 1, -inf}};
    const std::string good = corFile("good.COR", {curveRecord(298, kCurve)});
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCorrFile file;
        ASSERT_TRUE(file.LoadFromFile(good));
        // The stop is passed explicitly so that just one field is bad in each case. Left to the
        // default, a NaN start would also give a NaN stop, and the check of the start would not be
        // tested by itself.
        const std::string bad = corFile("not-a-number.COR", {curveRecord(c.start, kCurve, 100, c.step, c.stop)});
        ui.clear();
        EXPECT_THROW(file.LoadFromFile(bad), EInOutError);
        // The error is the report: no message besides it.
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(file.GetFileName(), good);
        // The good curve still answers: 2 at 300 nm divided by the peak 8 is 0.25.
        EXPECT_FLOAT_EQ(file.NormalisedValueAt(300), 0.25f);
    }
}

// Normalised values are the curve's values divided by its peak, 8. At 300.25 nm the curve gives 2
// + 0.25 * (4 - 2) = 2.5, and 2.5 / 8 = 0.3125. At 300.75 nm the nearest point is 301 nm, above
// the wavelength, so its value is taken as it is: 4 / 8 = 0.5. Outside the curve the end points
// hold: 310 nm gives 8 / 8 = 1 and 290 nm gives 1 / 8 = 0.125.
TEST(CorrFile, ValuesAlongTheCurve)
{
    TCorrFile file;
    ASSERT_TRUE(file.LoadFromFile(corFile("curve.COR", {curveRecord(298, kCurve)})));
    struct Case {
        float nm;
        float normalised;
    } cases[] = {
        {300.25f, 0.3125f}, {300, 0.25f},  {300.75f, 0.5f}, // below its nearest point: that point
        {302.4f, 1},        {310, 1},      {290, 0.125f},   {298.5f, 0.125f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(file.NormalisedValueAt(c.nm), c.normalised) << c.nm;
    // The same point without the division by the peak.
    EXPECT_FLOAT_EQ(file.InterpolateAt(300.25f), 2.5f);

    // Read afresh for each value; the values are not kept.
    EXPECT_FLOAT_EQ(file.LoadedValueAt(301), 0.5f);
    // LoadedValueAt leaves the curve empty even though it was in memory before the call. From then
    // on NormalisedValueAt, which works on the values in memory, gives 0 until the file is loaded
    // again.
    EXPECT_TRUE(file.Data().empty());
    EXPECT_EQ(file.NormalisedValueAt(301), 0);
    file.ClearFileName();
    // Without a path there is nothing to read, and the result is 0 rather than an error.
    EXPECT_EQ(file.LoadedValueAt(301), 0);

    // A curve whose peak is 0 gives 0, not a division by zero.
    TCorrFile flat;
    ASSERT_TRUE(flat.LoadFromFile(corFile("flat.COR", {curveRecord(298, {0, 0, 0})})));
    EXPECT_EQ(flat.NormalisedValueAt(299), 0);
}

TEST(CorrFile, RangeTextsAndCheck)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TCorrFile file;
    // 701 points in 1 nm steps from 200 nm end at 200 + 700 = 900 nm.
    ASSERT_TRUE(file.LoadFromFile(corFile("range.COR", {curveRecord(200, std::vector<float>(701, 1))})));
    // The test adds only the word "Range"; the units and the comma before "step" come from the two
    // format methods.
    EXPECT_EQ("Range " + file.FormatXRangeNm() + file.FormatStepNm(), "Range 200.00nm to 900.00nm, step 1.00nm");
    // The upper end belongs to the range. The single message counted below also shows that this
    // call raised none.
    EXPECT_EQ(file.CheckRange("Excitation", 900), 0);
    EXPECT_EQ(file.CheckRange("Excitation", 950), 1);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Excitation wavelength (950.00nm) is outside correction file range (200.00nm to 900.00nm)");
    EXPECT_EQ(ui.messages()[0].caption, "Error: out of range");
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Warning);
}

TEST(CorrFiles, RegistryPathsAndDefaults)
{
    const std::string good = corFile("reg-good.COR", {curveRecord(298, kCurve)});
    // The first 40 bytes of the record: the container announces a scan that cannot be read to its
    // end.
    const std::string damaged = corFile("reg-damaged.COR", {curveRecord(298, kCurve).substr(0, 40)});
    vexa::Registry& reg = vexa::Registry::instance();
    const std::string folder = tempPath("install");
    // RootDir names the folder of the default files. ExFile, Em1BFile and Em2AFile get no value in
    // this test, and only the excitation default is put in the folder, so ExFile is expected to be
    // filled in while the other two stay without a value.
    reg.writeString(vexa::Hive::LocalMachine, "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00", "RootDir", folder);
    // tempPath() creates only its own folder, and writeFile() does not create one, so this folder
    // has to exist before the copy is written.
    QDir().mkpath(QString::fromStdString(folder));
    writeFile(folder + "/FS-EX.COR", readFile(good));
    reg.writeString(vexa::Hive::CurrentUser, vexa::CorrFilesKey, "RefDetFile", good);
    reg.writeString(vexa::Hive::CurrentUser, vexa::CorrFilesKey, "Em1AFile", damaged);
    reg.writeString(vexa::Hive::CurrentUser, vexa::CorrFilesKey, "Em2BFile", good);

    TCorrFiles files;
    // The damaged file is reported after the others were loaded.
    EXPECT_THROW(files.LoadFromRegistry(), EInOutError);
    // Saving after the failed load is the point of the test: an unloaded file has an empty path in
    // memory, which must not overwrite the operator's setting.
    files.SaveToRegistry();
    // Files that could not be loaded keep their registry values as they
    // were: the damaged path, and no value where there was none.
    const std::vector<std::pair<const char*, std::optional<std::string>>> expected = {
        {"RefDetFile", good}, {"ExFile", folder + "/FS-EX.COR"}, {"Em1AFile", damaged},
        {"Em1BFile", std::nullopt}, {"Em2AFile", std::nullopt}, {"Em2BFile", good}};
    // Keeps a missing value (nullopt) apart from a value that holds an empty string; the two lists
    // of expected values rely on that difference.
    auto stored = [&](const char* value) -> std::optional<std::string> {
        const auto v = reg.readValue(vexa::Hive::CurrentUser, vexa::CorrFilesKey, value);
        return v ? std::optional<std::string>(v->data) : std::nullopt;
    };
    for (const auto& [value, path] : expected)
        EXPECT_EQ(stored(value), path) << value;

    // The operator's choices: clearing a path that is already empty changes
    // nothing; clearing a loaded one saves the empty path; a new file is
    // saved; a refused one changes nothing.
    EXPECT_TRUE(files.ChoosePath(TCorrFiles::Em1A, ""));
    // This file was loaded, so clearing it is a real change and "" is saved. Em1A above failed to
    // load and was already empty, so its damaged path stays in the registry.
    EXPECT_TRUE(files.ChoosePath(TCorrFiles::RefDetector, ""));
    EXPECT_TRUE(files.ChoosePath(TCorrFiles::Em1B, good));
    // ChoosePath reports a damaged file by returning false, where LoadFromFile throws.
    EXPECT_FALSE(files.ChoosePath(TCorrFiles::Em2A, damaged));
    EXPECT_FALSE(files.ChoosePath(TCorrFiles::Em2B, tempPath("nowhere.COR")));
    files.SaveToRegistry();
    // Compared with the first list only RefDetFile and Em1BFile differ. Em2BFile keeps the good
    // path because the missing file was refused.
    const std::vector<std::pair<const char*, std::optional<std::string>>> chosen = {
        {"RefDetFile", ""}, {"ExFile", folder + "/FS-EX.COR"}, {"Em1AFile", damaged},
        {"Em1BFile", good}, {"Em2AFile", std::nullopt},        {"Em2BFile", good}};
    for (const auto& [value, path] : chosen)
        EXPECT_EQ(stored(value), path) << value;
}

TEST(CorrFile, NoValueIsReadFromAFileThatFailsToReload)
{
    const std::string path = corFile("changing.COR", {curveRecord(298, kCurve)});
    // The intact bytes, kept so that each case can restore the file before spoiling it.
    const std::string good = readFile(path);
    TCorrFile file;
    ASSERT_TRUE(file.LoadFromFile(path)); // the curve is now in memory
    struct Case {
        const char* name;
        std::string bytes;
        bool damaged;
    } cases[] = {
        {"replaced by a time-domain file", containerFile({"Multiple Scans", 1500, "", 0, 0, "", "", 0, 100, ""}, 0, {}), false},
        {"cut short", good.substr(0, good.size() - 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, good);
        // Brings the curve back into memory. Without it, the checks below that no values are left
        // would pass on an object that was already empty.
        ASSERT_TRUE(file.Reload());
        // The file changes on disk while the object still holds the old curve; a result taken from
        // that copy would be 0.25 at 300 nm.
        writeFile(path, c.bytes);
        // The -1 marks untouched elements. There are three, one for each point of the scan from
        // 300 to 302 nm.
        vexa::FloatArray values(3, -1.0f);
        TSpectralScan scan("s", 100, "");
        scan.SetRange(300, 302, 1);
        if (c.damaged) {
            EXPECT_THROW(file.LoadedValueAt(300), EInOutError);
            EXPECT_TRUE(file.Data().empty());
            // The curve is already empty here, so FillNormalised has to read the file itself,
            // meets the same damage and must throw before it writes a value.
            EXPECT_THROW(file.FillNormalised(scan, values), EInOutError);
        } else {
            // A readable but unsuitable file is no error: the value is 0 and the array is left as
            // it was.
            EXPECT_EQ(file.LoadedValueAt(300), 0);
            file.FillNormalised(scan, values);
        }
        EXPECT_TRUE(file.Data().empty());
        EXPECT_EQ(values, std::vector<float>(3, -1.0f));
        EXPECT_EQ(file.NormalisedValueAt(300), 0);
    }
}

// Kind 0 is excitation, here found with detector 2; kinds 1 and 2 are the emission arms, where
// detector 0 means file A and 1 means file B. Other combinations give a null pointer. The
// comparison is by address, so the result must point into `files` itself.
TEST(CorrFiles, FilesOfEachCorrectionKind)
{
    TCorrFiles files;
    struct Case {
        int kind, detector;
        int file; // -1: none
    } cases[] = {
        {0, 2, TCorrFiles::Excitation}, {1, 0, TCorrFiles::Em1A}, {1, 1, TCorrFiles::Em1B},
        {2, 0, TCorrFiles::Em2A},       {2, 1, TCorrFiles::Em2B}, {1, 2, -1},
        {3, 0, -1},                     {-1, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files.ForKind(c.kind, c.detector), c.file < 0 ? nullptr : &files.File(c.file))
            << c.kind << " " << c.detector;
}

TEST(FixedWaveCorrection, FactorsAndCorrectedData)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    // Excitation and emission-2-B files: the same curve, 298 .. 302 nm.
    const std::string path = corFile("factor.COR", {curveRecord(298, kCurve)});
    // GetCorrectionFactor takes its curves from the global set, so the files are loaded there and
    // not into a local TCorrFiles.
    ASSERT_TRUE(CorrFiles().File(TCorrFiles::Excitation).LoadFromFile(path));
    ASSERT_TRUE(CorrFiles().File(TCorrFiles::Em2B).LoadFromFile(path));

    TTimeScan s("d", 5000, "Time Scan");
    TWaveArmSettings ex, em;
    ex.Wavelength = 300;
    em.Wavelength = 301;
    // Detector 1 selects the B file of an emission arm.
    em.DetIndex = 1;
    s.SetExArmSettings(ex);
    s.SetEmArmSettings(em);
    struct FactorCase {
        int kind;
        float factor;
    } factors[] = {{0, 0.25f}, {2, 0.5f}, {1, 0}, {5, 0}};
    // Excitation at 300 nm gives 2 / 8 = 0.25, and emission arm 2 at 301 nm gives 4 / 8 = 0.5.
    // Kind 1 leads to Em1B, which has no file here, and kind 5 to no file at all; both give 0.
    for (const FactorCase& c : factors) {
        // Starts at -1 so that an expected 0 shows the method wrote it.
        float factor = -1;
        s.GetCorrectionFactor(c.kind, factor);
        EXPECT_EQ(factor, c.factor) << c.kind;
    }
    // Looking up the factors did not leave the curve in memory.
    EXPECT_TRUE(CorrFiles().File(TCorrFiles::Excitation).Data().empty());

    struct ApplyCase {
        const char* name;
        // The order is reference, excitation, emission. Applied factors divide the data: with 0.5
        // for excitation {1, 4, 8} becomes {2, 8, 16}, and dividing by the emission factor 2 as
        // well brings it back to {1, 4, 8}.
        std::array<bool, 3> applied;
        float exFactor, emFactor;
        std::vector<float> corrected;
        size_t messages;
    } cases[] = {
        {"nothing applied", {false, false, false}, 0.5f, 2, {1, 4, 8}, 0},
        {"excitation", {false, true, false}, 0.5f, 2, {2, 8, 16}, 0},
        {"both", {false, true, true}, 0.5f, 2, {1, 4, 8}, 0},
        {"a zero factor is skipped silently", {false, true, true}, 0, 4, {0.25f, 1, 2}, 0},
        {"a negative factor is told once", {false, true, false}, -1, 0, {1, 4, 8}, 1},
        {"the reference flag takes no part", {true, false, false}, 0.5f, 2, {1, 4, 8}, 0},
    };
    s.SetTimeAxis(3, 1, 1, 2, 0);
    // Set once for all cases. Each expects a result computed from these values, so
    // ApplyCorrections must write to its argument and leave the scan's own data alone.
    s.Data() = std::vector<float>{1, 4, 8};
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ui.setAutoAnswerMessages(true);
        s.SetAppliedFlags(c.applied);
        s.SetExFactor(c.exFactor);
        s.SetEmFactor(c.emFactor);
        vexa::FloatArray values;
        s.ApplyCorrections(values);
        EXPECT_EQ(values, c.corrected);
        // The data rise, so the last corrected value is the largest. The scan's Y maximum follows
        // the corrected values although its data do not change.
        EXPECT_EQ(s.GetYMax(), c.corrected.back());
        EXPECT_EQ(ui.messages().size(), c.messages);
    }
    // The corrected copy: corrected data, stored flags cleared, applied kept.
    s.SetCorrectionFlags(true, false, false);
    s.SetAppliedFlags({false, true, false});
    s.SetExFactor(0.5f);
    auto copy = CopyScanCorrected(s);
    // The cast to a reference throws if the copy is of another class than the source.
    auto& t = dynamic_cast<TTimeScan&>(*copy);
    EXPECT_EQ(t.Data(), std::vector<float>({2, 8, 16}));
    std::array<bool, 3> stored{}, applied{};
    t.GetCorrectionFlags(stored, applied);
    EXPECT_EQ(stored, (std::array<bool, 3>{}));
    EXPECT_EQ(applied, (std::array<bool, 3>{false, true, false}));
    // A positive factor scales all points alike, so the peak stays at the last of the three, at X
    // = 2.
    EXPECT_EQ(GetCorrectedPeakX(s), 2);

    // Clears the paths in the global set, which outlives this test.
    CorrFiles().File(TCorrFiles::Excitation).ClearFileName();
    CorrFiles().File(TCorrFiles::Em2B).ClearFileName();
}
