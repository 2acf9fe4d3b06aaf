// Laser-flash spectra and kinetic traces: records from their layout, copies
// that keep the variances, the camera's gate delay and drawing as stored.
#include "core/MeasurementFiles.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "core/TLpScans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

using namespace vexa::test;

namespace {

// Tests laser-flash spectra and time traces by filling objects and writing the bytes they should
// produce side by side. Both kinds share the acquisition, probe, pump and probe arm parts, so one
// set of fill helpers and record helpers serves both; the spectrum adds a camera and the trace a
// scope. The statistics code decides whether a second block, the variances, follows the data: it
// does for 2, but not for 0 or 1. The remaining tests cover the delay worked out from the camera
// texts, drawing without corrections, and cropping.
const std::vector<float> kData{3, 9, 1};
const std::vector<float> kVariances{0.5f, 1.5f, 0.25f};

TWaveArmSettings probeArm()
{
    TWaveArmSettings a;
    a.PolIn = 1;
    a.PolAngle = 90;
    a.Slit = 1.5f;
    a.DetIndex = 2;
    // The escape is one byte, 0xB5, and not the two bytes that UTF-8 uses for the micro sign. The
    // records hold the same single byte, so an editor or tool that converts these literals would
    // break the comparison.
    a.DetName = "PMT \xB5";
    a.Wavelength = 420;
    return a;
}

void fillProperties(TLpAcqProp& acq, TLpProbeProp& probe, TLpPumpProp& pump)
{
    // Statistics is left alone here because lpSpectrum and lpTrace set it through SetStatistics.
    // acqRecord has no field for it either: each scan class stores the code elsewhere in its tail.
    acq.ComputerAverages = 4;
    acq.Detector = "ICCD";
    acq.InstrumentAverages = 16;
    acq.AcqMode = 1;
    acq.AcqType = 2;
    probe.LampCurrentA = 20;
    probe.ProbeFrequencyHz = 10;
    probe.ProbeMode = 1;
    probe.ProbePulseWidthUs = 500;
    probe.ShutterFrequencyHz = 2.5f;
    probe.ShutterMode = 2;
    probe.ShutterWidthUs = 800;
    pump.FlashFrequencyHz = 10;
    pump.FlashDelayUs = 1;
    pump.FlashPolarity = 1;
    pump.FlashMode = 2;
    pump.FlashWidthUs = 3;
    pump.LaserType = "Nd:YAG";
    pump.LaserWavelength = "355 nm";
    pump.QSwitchDelayUs = 180;
    pump.QSwitchFrequencyHz = 10;
    pump.QSwitchPolarity = 0;
    pump.QSwitchWidthUs = 5;
    pump.ShutterFrequencyHz = 1;
    pump.ShutterMode = 1;
    pump.ShutterWidthUs = 7;
}

// The records in their file order, written from the layout.
std::string acqRecord()
{
    // Twenty-one bytes, with the text taking five including its terminator. recordCases uses this
    // length to find the statistics byte behind it.
    return Bytes().i32(4).nul("ICCD").i32(16).i32(1).i32(2).str();
}

std::string probeRecord()
{
    // The pulse width comes last in the file.
    return Bytes().i32(20).f32(10).i32(1).f32(2.5f).i32(2).i32(800).i32(500).str();
}

std::string pumpRecord()
{
    // Flash settings, the two laser texts, Q-switch settings and shutter settings, in the order in
    // which fillProperties sets them. The three frequencies are floats and the other numbers
    // integers.
    return Bytes()
        .f32(10).i32(1).i32(1).i32(2).i32(3)
        .nul("Nd:YAG").nul("355 nm")
        .i32(180).f32(10).i32(0).i32(5)
        .f32(1).i32(1).i32(7)
        .str();
}

std::string probeArmRecord()
{
    return armRecord(1, 90, 1.5f, 2, "PMT \xB5", 420.0f);
}

// Only the two delay texts vary, because the gate delay is worked out from them; the rest must
// agree with cameraRecord.
void fillCamera(TLpCameraProp& c, const std::string& coarse, const std::string& fine)
{
    c.HorizontalSize = 1024;
    c.HorizontalStart = 10;
    c.HorizontalStop = 1000;
    c.VerticalSize = 256;
    c.VerticalStart = 3;
    c.VerticalStop = 250;
    c.Calibration = "cal";
    c.CoarseDelay = coarse;
    c.FineDelay = fine;
    c.Exposure = "1 s";
    c.Gain = 200;
    c.GateWidth = "50 ns";
    c.ReadoutTime = "2";
    c.DataTransfer = 1;
}

std::string cameraRecord(const std::string& coarse, const std::string& fine)
{
    return Bytes()
        .i32(1024).i32(10).i32(1000).i32(256).i32(3).i32(250)
        .nul("cal").nul(coarse).nul(fine).nul("1 s")
        .i32(200)
        .nul("50 ns").nul("2")
        .i32(1)
        .str();
}

std::string spectralTail()
{
    // These parts keep their initial values, since lpSpectrum sets nothing in them. The arm is
    // given no wavelength here, while the two arms in timeTail are given 0.
    return Bytes()
        .i32(110).f32(0).i32(1).nul("")
        .append(armRecord(0, 0, 0, 0, "", std::nullopt))
        .f32(0).nul("")                          // TSpectralScan
        .i32(110).byte(0).byte(0).byte(0).i32(0) // TCorrSpectralScan
        .str();
}

std::unique_ptr<TLpSpectralScan> lpSpectrum(uint8_t statistics, const std::string& coarse = "174.700 \xB5s",
                                            const std::string& fine = "10 ns")
{
    auto s = std::make_unique<TLpSpectralScan>("lp", 500, "LP Spectral Scan");
    // 400 to 420 in steps of 10 gives three points, matching kData and kVariances.
    s->SetScanParameters(400, 420, 10, 0, 1);
    s->SetAxisTitles("Wavelength", "nm", "\xB5OD");
    fillProperties(s->Acquisition(), s->Probe(), s->Pump());
    s->ProbeArm() = probeArm();
    fillCamera(s->Camera(), coarse, fine);
    s->SetStatistics(statistics);
    s->Data() = kData;
    // Variances go in only for code 2, the one code whose record has a second data block.
    if (statistics == 2)
        s->SecondData() = kVariances;
    s->UpdateYRange();
    return s;
}

std::unique_ptr<TLpTimeScan> lpTrace(uint8_t statistics, bool scopeTexts)
{
    auto s = std::make_unique<TLpTimeScan>("trace", 5400, "LP Time Scan");
    // Three points 0.5 apart starting at 0, which is why the fields in recordCases run from 0 to
    // 1.
    s->SetTimeAxis(3, 1, 0.5f, 1, 0);
    s->SetAxisTitles("Time", "ns", "\xB5OD");
    fillProperties(s->Acquisition(), s->Probe(), s->Pump());
    s->ProbeArm() = probeArm();
    // Without the texts the scope stays as constructed, so that case shows what a new scope
    // writes.
    if (scopeTexts) {
        TLpScopeProp& sc = s->Scope();
        sc = {"CH1", "50", "0 V", "-2", "5 mV", 0, "1 \xB5s", "2 \xB5s", "EXT", "1M", "0.3 V"};
    }
    s->SetStatistics(statistics);
    s->Data() = kData;
    if (statistics == 2)
        s->SecondData() = kVariances;
    s->UpdateYRange();
    return s;
}

std::string timeTail(uint8_t statistics, const std::string& scope)
{
    // Here the statistics byte lies in the TTimeScan part, well before the acquisition record,
    // whereas a spectrum stores it right after that record. The scope comes last, so its length
    // can vary without moving anything else in the tail.
    return Bytes()
        .i32(100).nul("")
        .append(armRecord(0, 0, 0, 0, "", 0.0f)).append(armRecord(0, 0, 0, 0, "", 0.0f))
        .i32(1).byte(0).byte(0).byte(0).f32(0).f32(0).i32(0) // TFixedWaveScan
        .i32(100).i32(1).f32(0).byte(statistics).f32(0).nul("")
        .byte(0).byte(2).nul("").nul("")                       // TTimeScan, no lamp part
        .i32(100).append(acqRecord()).append(probeArmRecord()).append(probeRecord())
        .append(pumpRecord()).append(scope)
        .str();
}

std::vector<RecordCase> recordCases()
{
    std::vector<RecordCase> cases;
    // 1 and 9 are the extremes of kData; the variances play no part in the range.
    const MeasFields spectral{"LP Spectral Scan", 500, "", 400, 420, "Wavelength", "nm", 1, 9, "\xB5OD"};
    const std::string lpTail = Bytes()
                                   .i32(100).append(acqRecord()).byte(2).append(probeArmRecord())
                                   .append(probeRecord()).append(pumpRecord())
                                   .append(cameraRecord("174.700 \xB5s", "10 ns"))
                                   .str();
    cases.push_back({"spectrum with variances", 500, typeid(TLpSpectralScan),
                     [] { return lpSpectrum(2); },
                     scanRecord(spectral, "lp", 3, 10, spectralTail() + lpTail, {kData, kVariances}),
                     tailStartOf(spectral, "lp")});
    std::string gaussianTail = lpTail;
    // Four bytes of leading integer and the 21 of the acquisition record put the statistics byte
    // at offset 25. Apart from that byte the tail is the same as for the spectrum with variances.
    gaussianTail[4 + acqRecord().size()] = 1; // the statistics byte
    cases.push_back({"Gaussian spectrum", 500, typeid(TLpSpectralScan), [] { return lpSpectrum(1); },
                     scanRecord(spectral, "lp", 3, 10, spectralTail() + gaussianTail, {kData}),
                     tailStartOf(spectral, "lp")});

    const MeasFields time{"LP Time Scan", 5400, "", 0, 1, "Time", "ns", 1, 9, "\xB5OD"};
    const std::string scope = Bytes()
                                  .nul("CH1").nul("50").nul("0 V").nul("-2").nul("5 mV").byte(0)
                                  .nul("1 \xB5s").nul("2 \xB5s").nul("EXT").nul("1M").nul("0.3 V")
                                  .str();
    cases.push_back({"trace with variances", 5400, typeid(TLpTimeScan), [] { return lpTrace(2, true); },
                     scanRecord(time, "trace", 3, 0.5f, timeTail(2, scope), {kData, kVariances}),
                     tailStartOf(time, "trace")});
    // Ten empty texts and the use-delay flag: an 11-byte scope record.
    const std::string emptyScope = Bytes().raw("\0\0\0\0\0\x01\0\0\0\0\0", 11).str();
    // Code 0 also leaves out the second block. In a new scope the use-delay flag is 1, while
    // lpTrace sets it to 0 when it fills in the texts, so the two trace cases cover both values.
    cases.push_back({"Poisson trace with a new scope record", 5400, typeid(TLpTimeScan),
                     [] { return lpTrace(0, false); },
                     scanRecord(time, "trace", 3, 0.5f, timeTail(0, emptyScope), {kData}),
                     tailStartOf(time, "trace")});
    return cases;
}

} // namespace

TEST(LpScanRecord, WritesLayoutAndReadsBackAsItsClass)
{
    // The copies in the round trip write the golden record too: a copy of a
    // spectrum keeps its statistics and variances.
    expectRecordsRoundTrip(recordCases());
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        const auto read = readRecord(c.code, c.golden);
        const auto& scan = static_cast<const TScan&>(*read);
        EXPECT_EQ(scan.Data(), kData);
        EXPECT_EQ(scan.GetYMin(), 1);
        EXPECT_EQ(scan.GetYMax(), 9);
        if (const auto* lp = dynamic_cast<const TLpSpectralScan*>(read.get())) {
            // The acquisition record has no statistics of its own, so reading must copy the scan's
            // code into it to keep the two equal.
            EXPECT_EQ(lp->Acquisition().Statistics, lp->GetStatistics());
            // 174.7 µs coarse plus 10 ns fine, that is 174.7 + 0.01.
            EXPECT_NEAR(lp->GetDelay(), 174.71, 1e-9);
            EXPECT_EQ(lp->SecondData().size(), lp->GetStatistics() == 2 ? kVariances.size() : 0u);
        } else {
            const auto& trace = dynamic_cast<const TLpTimeScan&>(*read);
            EXPECT_EQ(trace.Acquisition().Statistics, trace.GetStatistics());
            EXPECT_EQ(trace.SecondData().size(), trace.GetStatistics() == 2 ? kVariances.size() : 0u);
        }
    }
}

TEST(LpScanRecord, ContainerFilesReadEachCodeIntoItsClass)
{
    const std::vector<RecordCase> cases = recordCases();
    // Spectra and traces go into containers of different type codes, so the cases are split by
    // index: the first two are spectra, the last two traces.
    expectContainerReadsClasses({cases[0], cases[1]}, 1000, "lp-spectra.fs");
    expectContainerReadsClasses({cases[2], cases[3]}, 1500, "lp-traces.fl");
}

TEST(LpScanRecord, TruncatedTailIsAnErrorAtEveryByte)
{
    expectTruncatedTailsFail(recordCases());
}

TEST(LpScanRecord, DelayTextWithoutANumberStillReads)
{
    const MeasFields f{"LP Spectral Scan", 500, "", 400, 420, "Wavelength", "nm", 1, 9, "\xB5OD"};
    const std::string golden =
        scanRecord(f, "lp", 3, 10,
                   spectralTail() +
                       Bytes().i32(100).append(acqRecord()).byte(0).append(probeArmRecord())
                           .append(probeRecord()).append(pumpRecord())
                           .append(cameraRecord("auto \xB5s", "10 ns")).str(),
                   {kData});
    // GetGateDelay throws when a known unit follows something that isn't a number. Reading must
    // not fail for that, so the scan reports a delay of -1 instead.
    const auto read = readRecord(500, golden);
    const auto& lp = dynamic_cast<const TLpSpectralScan&>(*read);
    EXPECT_EQ(lp.GetDelay(), -1);
    EXPECT_EQ(lp.Data(), kData);
    // The text itself is kept as read, so a copy writes "auto" again and not the -1.
    EXPECT_EQ(recordOf(*CopyScan(lp)), golden);
}

TEST(LpScanRecord, ShortVariancesRefuseToWrite)
{
    auto s = lpSpectrum(2);
    // One variance for three data points: writing has to throw rather than produce a record whose
    // second block is shorter than the first.
    s->SecondData().resize(1);
    EXPECT_THROW(recordOf(*s), vexa::Exception);
}

TEST(LpCamera, GateDelayFromCoarseAndFineTexts)
{
    // The delay is the sum of both texts in microseconds, or -1 when either can't be used. For
    // example, 1 s and 500000 ps give 1000000 + 0.5. The coarse delay must be above zero, while a
    // fine delay of zero is accepted.
    struct Case {
        const char* coarse;
        const char* fine;
        double delayUs;
    } cases[] = {
        {"174.700 \xB5s", "10 ns", 174.71},
        {"2 ms", "0 ps", 2000},
        {"1 s", "500000 ps", 1e6 + 0.5},
        {"0 ns", "no number", -1},   // the fine delay is not looked at
        {"-3 \xB5s", "no number", -1},
        {"174.700 us", "10 ns", -1}, // unit not a time unit
        {"-5 us", "1 ns", -1},       // nor when the number is negative
        {"174.7\xB5s", "10 ns", -1}, // no blank between number and unit
        {"1 \xB5s", "10ns", -1},
        {"1 \xB5s", "-2 ns", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.coarse) + " / " + c.fine);
        TLpCameraProp camera;
        camera.CoarseDelay = c.coarse;
        camera.FineDelay = c.fine;
        EXPECT_NEAR(camera.GetGateDelay(), c.delayUs, 1e-9);
    }
    TLpCameraProp camera;
    camera.CoarseDelay = "abc \xB5s";
    // A valid unit with an unreadable number throws, unlike an unknown unit or a missing blank,
    // which give -1. A comma isn't accepted as the decimal point either.
    EXPECT_THROW(camera.GetGateDelay(), EConvertError);
    camera.CoarseDelay = "1 \xB5s";
    camera.FineDelay = "1,5 ns";
    EXPECT_THROW(camera.GetGateDelay(), EConvertError);
}

TEST(LpCamera, TimeUnitToUs)
{
    // Units are matched exactly, including case, and only the 0xB5 spelling of microseconds
    // counts. -1 stands for no match and can't be mistaken for a factor, as those are positive.
    const std::pair<const char*, double> cases[] = {
        {"s", 1e6}, {"ms", 1000}, {"\xB5s", 1}, {"ns", 0.001}, {"ps", 1e-6}, {"us", -1}, {"", -1}, {"NS", -1},
    };
    for (const auto& [unit, factor] : cases)
        EXPECT_EQ(TimeUnitToUs(unit), factor) << unit;
}

TEST(LpSpectralScan, DrawnAsStoredWhateverItsFlags)
{
    ScriptedUi ui;
    auto s = lpSpectrum(2);
    s->ScanCorrection() = std::vector<float>{2, 2, 2};
    s->Reference() = std::vector<float>{4, 4, 4};
    // All three flags are on and the arrays are not ones, so a correction that was applied would
    // change the values.
    s->SetCorrectionFlags(true, true, true);
    vexa::FloatArray values;
    s->ApplyCorrections(values);
    EXPECT_EQ(values, kData);
    EXPECT_EQ(s->GetYMin(), 1);
    EXPECT_EQ(s->GetYMax(), 9);
    auto corrected = CopyScanCorrected(*s);
    EXPECT_EQ(static_cast<TScan&>(*corrected).Data(), kData);

    // Filled with mixed values beforehand, so a call that merely cleared or set the arrays would
    // be noticed. The call must leave them and the names as they are.
    std::array<bool, 3> stored{true, false, true}, applied{false, true, false};
    std::vector<std::string> names{"kept"};
    s->GetCorrectionInfo(stored, applied, names);
    EXPECT_EQ(stored, (std::array<bool, 3>{true, false, true}));
    EXPECT_EQ(applied, (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(ui.messages().empty());
}

TEST(LpSpectralScan, CroppingMovesTheVariancesWithTheData)
{
    auto s = lpSpectrum(2);
    s->Crop(410, 420);
    EXPECT_EQ(s->Data(), (std::vector<float>{9, 1}));
    EXPECT_EQ(s->SecondData(), (std::vector<float>{1.5f, 0.25f}));
    // The lower bound lies before the first remaining point and 412 falls between two points. Only
    // the point at 410 is left, with its own variance of 1.5.
    s->Crop(400, 412);
    EXPECT_EQ(s->Data(), std::vector<float>{9});
    EXPECT_EQ(s->SecondData(), std::vector<float>{1.5f});
}
