// The level-2 fit result scan: its record from the layout, damaged counts,
// parameter access; and a file holding every scan type code.
#include "core/MeasurementFiles.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "core/TFitL2Scan.h"
#include "core/TLpScans.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"

#include <gtest/gtest.h>

#include <typeindex>
#include <typeinfo>

using namespace vexa::test;

namespace {

// Builds a scan through the setters of its class and, separately, the bytes its record should
// have, then checks that writing gives those bytes and that reading gives the same object back.
// micellarFit and micellarTail take the same parameter count and must derive the same values from
// it, or the round trip fails. recordCases pairs the two, and its first entry is also the record
// that later tests damage or read field by field. The last test is wider: it saves one scan for
// each code in its table to a single container file and reloads it.
const std::vector<float> kCurve{4, 0.5f, 2};
// The range 0.5 to 4 is the least and greatest value of kCurve. It must follow any change to the
// curve, because micellarFit gets its range from UpdateYRange.
const MeasFields kFields{"Micellar Level2 Fit Time Scan", 6200, "", 1, 2, "Time", "ns", 0.5f, 4, "Counts"};

std::unique_ptr<TFitL2Scan> micellarFit(int32_t parameters)
{
    auto s = std::make_unique<TFitL2Scan>("decay Fit", 6200, "Micellar Level2 Fit Time Scan");
    s->SetRange(1, 2, 0.5f);
    s->SetAxisTitles("Time", "ns", "Counts");
    s->SetParamA(120);
    s->SetParamB(1.0625f);
    s->SetModelKind(TFitL2Scan::MicellarModel);
    s->SetParameterCount(parameters);
    // SetParameter takes the deviation before the value, while the record and TFitParameter hold
    // the value first. Parameter 3 gets deviation 0.75 and value 13 and is held because 3 is odd,
    // so it reads back as {1, 13, 0.75}.
    for (int32_t i = 0; i < parameters; ++i)
        s->SetParameter(i, i % 2 == 1, 0.25f * static_cast<float>(i), 10.0f + static_cast<float>(i));
    s->Data() = kCurve;
    s->UpdateYRange();
    return s;
}

std::string micellarTail(int32_t parameters)
{
    Bytes b;
    // Two groups of twelve bytes come first, then nine for each parameter: 78 bytes for six
    // parameters, 24 for none.
    b.i32(100).i32(120).f32(1.0625f) // TFitScan
        .i32(100).i32(1).i32(parameters);
    for (int32_t i = 0; i < parameters; ++i)
        b.byte(i % 2 == 1 ? 1 : 0).f32(10.0f + static_cast<float>(i)).f32(0.25f * static_cast<float>(i));
    return b.str();
}

std::vector<RecordCase> recordCases()
{
    std::vector<RecordCase> cases;
    // The six-parameter case must stay at index 0, where other tests pick it by position. With no
    // parameters the tail ends right after the count.
    for (int32_t n : {6, 0}) {
        cases.push_back({n ? "six micellar parameters" : "no parameters", 6200, typeid(TFitL2Scan),
                         [n] { return micellarFit(n); },
                         scanRecord(kFields, "decay Fit", 3, 0.5f, micellarTail(n), {kCurve}),
                         tailStartOf(kFields, "decay Fit")});
    }
    return cases;
}

} // namespace

TEST(FitL2ScanRecord, WritesLayoutAndReadsBackAsItsClass)
{
    expectRecordsRoundTrip(recordCases());
    const auto read = readRecord(6200, recordCases()[0].golden);
    const auto& s = dynamic_cast<const TFitL2Scan&>(*read);
    EXPECT_EQ(s.GetModelKind(), TFitL2Scan::MicellarModel);
    EXPECT_EQ(s.GetParameterCount(), 6);
    EXPECT_EQ(s.GetParameter(3), (TFitParameter{1, 13, 0.75f}));
    EXPECT_EQ(s.Data(), kCurve);
    EXPECT_EQ(s.GetYMin(), 0.5f);
    EXPECT_EQ(s.GetYMax(), 4);
    EXPECT_EQ(s.Family(), vexa::ScanFamily::FitCurve);
}

TEST(FitL2ScanRecord, TruncatedTailIsAnErrorAtEveryByte)
{
    expectTruncatedTailsFail(recordCases());
}

TEST(FitL2ScanRecord, DamagedParameterCountIsAnError)
{
    const std::string golden = recordCases()[0].golden;
    // Skips the twelve TFitScan bytes and two four-byte integers to land on the parameter count.
    const size_t countAt = tailStartOf(kFields, "decay Fit") + 12 + 8;
    // The tail holds six parameters, so 7 claims one too many, and 1 << 30 would need over nine
    // billion bytes. Only EInOutError passes; a failed allocation would throw another type and
    // fail the test.
    for (int32_t n : {-1, 7, 1 << 30}) {
        std::string damaged = golden;
        std::memcpy(damaged.data() + countAt, &n, 4);
        EXPECT_THROW(readRecord(6200, damaged), EInOutError) << n;
    }
}

TEST(FitL2Scan, ParametersByIndex)
{
    TFitL2Scan s("", 6200, "");
    EXPECT_EQ(s.GetModelKind(), TFitL2Scan::NoModel);
    EXPECT_EQ(s.GetParameterCount(), 0);
    s.SetParameterCount(2);
    s.SetParameter(1, true, 0.5f, 3);
    s.SetParameter(2, true, 9, 9);  // out of range: ignored
    s.SetParameter(-1, true, 9, 9);
    // Parameter 0 is counted but was not set, so it equals the default that an index outside the
    // count also gives.
    EXPECT_EQ(s.GetParameter(0), TFitParameter{});
    EXPECT_EQ(s.GetParameter(1), (TFitParameter{1, 3, 0.5f}));
    EXPECT_EQ(s.GetParameter(2), TFitParameter{});
    EXPECT_EQ(s.GetParameter(-1), TFitParameter{});
    // A negative count is taken as zero.
    s.SetParameterCount(-3);
    EXPECT_EQ(s.GetParameterCount(), 0);
}

TEST(ScanTypeCodes, FileWithEveryCodeReadsEachIntoItsClass)
{
    ScriptedUi ui;
    const std::vector<std::pair<int32_t, std::type_index>> table = {
        {100, typeid(TSpectralScan)},      {200, typeid(TExEmSpectralScan)},
        {300, typeid(TSynSpectralScan)},   {400, typeid(TTemperatureScan)},
        {500, typeid(TLpSpectralScan)},    {5000, typeid(TTimeScan)},
        {5100, typeid(TTimeAnisoScan)},    {5400, typeid(TLpTimeScan)},
        {6000, typeid(TFitResidualsScan)}, {6010, typeid(TFitAutoCorrScan)},
        {6100, typeid(TFitExponentialScan)}, {6200, typeid(TFitL2Scan)},
        {7000, typeid(TLifetimeTempScan)},
    };
    std::vector<int32_t> codes = vexa::MeasurementClasses::scanCodes();
    std::erase(codes, TTestScan::kCode);
    // Together with the lookup of each code below, this stops the test when a class is registered
    // without a row in the table.
    ASSERT_EQ(codes.size(), table.size());

    TMeasContainer all("", 1500, "Multiple Scans");
    for (const auto& [code, cls] : table) {
        const vexa::ScanClassEntry* entry = vexa::MeasurementClasses::scanClass(code);
        ASSERT_NE(entry, nullptr) << code;
        std::unique_ptr<TMeasurement> scan = entry->create();
        auto& s = dynamic_cast<TScan&>(*scan);
        s.SetRange(10, 12, 1);
        s.Data() = std::vector<float>{1, 2, 3};
        // s refers to the object that scan owns, so it is filled before AddScan takes the pointer.
        s.SetDescription("code " + std::to_string(code));
        all.AddScan(std::move(scan));
    }
    const std::string path = tempPath("every-code.fl");
    all.SaveAs(path);
    TMeasContainer read("", 1500, "");
    read.LoadFromFile(path);
    ASSERT_EQ(read.ScanCount(), static_cast<int>(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        const TMeasurement& m = read.GetScan(static_cast<int>(i));
        SCOPED_TRACE(table[i].first);
        // typeid sees the dynamic type, so a class derived from the expected one fails too, which
        // a dynamic_cast would let through.
        EXPECT_EQ(std::type_index(typeid(m)), table[i].second);
        EXPECT_EQ(m.GetTypeCode(), table[i].first);
        EXPECT_EQ(m.GetDescription(), "code " + std::to_string(table[i].first));
        EXPECT_EQ(dynamic_cast<const TScan&>(m).Data(), std::vector<float>({1, 2, 3}));
    }
}
