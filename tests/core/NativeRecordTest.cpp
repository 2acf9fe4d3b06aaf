// The native file: golden records, reading back, and damaged files.
#include "CoreFiles.h"
#include "core/MeasurementFiles.h"
#include "ScriptedUi.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace vexa::test;

namespace {

// Expected header fields, written out by hand so that the golden bytes do not depend on the code
// under test. The x range follows from four points at step 0.5, 0.5 + 3 * 0.5 = 2, and the y range
// -1 to 8 from the data.
const MeasFields kScanA{"Time Scan", TTestScan::kCode, "", 0.5f, 2.0f, "Time", "ns", -1, 8, "Counts"};
// A single point at 1 makes both x limits 1. The y limits stay 0 although the value is 42, because
// scanB does not update its y range.
const MeasFields kScanB{"Time Scan", TTestScan::kCode, "second", 1.0f, 1.0f, "", "", 0, 0, ""};
// The x range spans both scans: 0.5 to 2 together with 1 to 1. goldenContainer sets no axis titles
// itself, so those expected here have to come from its scans.
const MeasFields kContainer{"Multiple Scans", 1500, "sample \xB5", 0.5f, 2.0f, "Time", "ns", 0, 100, "Counts"};

std::unique_ptr<TTestScan> scanA()
{
    auto s = TTestScan::make("decay A", 0.5f, 0.5f, {3, -1, 8, 0.25f});
    s->SetAxisTitles("Time", "ns", "Counts");
    // The y limits are not kept up to date by the data; without this call the record would not
    // hold -1 and 8.
    s->UpdateYRange();
    s->setFamily(vexa::ScanFamily::TimeScan);
    return s;
}

std::unique_ptr<TTestScan> scanB()
{
    auto s = TTestScan::make("", 1, 0.1f, {42});
    s->SetComment("second");
    return s;
}

// The scan count is passed separately from the records, which lets the tests for damaged files
// state a count that disagrees with the content.
std::string goldenFile()
{
    return containerFile(kContainer, 2,
                         {testScanRecord(kScanA, "decay A", 0.5f, 1, {3, -1, 8, 0.25f}),
                          testScanRecord(kScanB, "", 0.1f, 0, {42})});
}

// The in-memory counterpart of goldenFile: a change to one of the two builders or to the field
// constants has to be matched in the others.
std::unique_ptr<TMeasContainer> goldenContainer()
{
    auto c = std::make_unique<TMeasContainer>("", 1500, "Multiple Scans");
    c->SetComment("sample \xB5");
    c->AddScan(scanA());
    c->AddScan(scanB());
    // Has to follow both AddScan calls, since the range is computed from the scans present.
    c->UpdateXRange();
    return c;
}

} // namespace

TEST(NativeRecord, ScanRecordMatchesLayout)
{
    auto s = scanA();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    vexa::NativeWriter w(buffer);
    s->WriteToFile(w);
    w.flush();
    const std::string expected = testScanRecord(kScanA, "decay A", 0.5f, 1, {3, -1, 8, 0.25f});
    EXPECT_EQ(buffer.data().toStdString(), expected);
    // 13 characters, the NUL and the line end make 16. The length is given explicitly because the
    // literal contains a NUL, at which the string would otherwise stop.
    EXPECT_EQ(expected.substr(0, 16), std::string("QAZ Time Scan\0\r\n", 16));
    // Writing also brings the stored header size up to the computed one.
    EXPECT_EQ(s->GetHeaderSize(), s->HeaderSize());
}

TEST(NativeRecord, ContainerFileMatchesLayoutAndReadsBack)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    const std::string path = tempPath("golden.fl");
    auto c = goldenContainer();
    c->SaveAs(path);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(c->Saved);
    EXPECT_TRUE(c->HasFile);
    // The container was built without a label and takes the file's base name on saving. goldenFile
    // is given no such label, so after loading it again comes from the path.
    EXPECT_EQ(c->GetDescription(), "golden");
    EXPECT_EQ(readFile(path), goldenFile());

    TMeasContainer back("", 1500, "");
    back.LoadFromFile(path);
    EXPECT_EQ(back.GetDescription(), "golden");
    EXPECT_EQ(back.GetFileName(), path);
    EXPECT_TRUE(back.Saved);
    EXPECT_TRUE(back.HasFile);
    EXPECT_EQ(back.GetTypeString(), c->GetTypeString());
    EXPECT_EQ(back.GetComment(), "sample \xB5");
    EXPECT_EQ(back.GetHeaderSize(), c->HeaderSize());
    EXPECT_EQ(back.GetXMax(), 2.0f);
    ASSERT_EQ(back.ScanCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // A wrong class on this side throws at once, whereas the pointer cast below lets the
        // assertion report what was read back.
        const auto& want = dynamic_cast<const TTestScan&>(c->GetScan(i));
        const auto* got = dynamic_cast<const TTestScan*>(&back.GetScan(i));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->GetDescription(), want.GetDescription());
        EXPECT_EQ(got->GetTypeString(), want.GetTypeString());
        EXPECT_EQ(got->GetComment(), want.GetComment());
        EXPECT_EQ(got->GetHeaderSize(), want.GetHeaderSize());
        EXPECT_EQ(got->GetXMin(), want.GetXMin());
        EXPECT_EQ(got->GetXMax(), want.GetXMax());
        EXPECT_EQ(got->GetXTitle(), want.GetXTitle());
        EXPECT_EQ(got->GetXUnit(), want.GetXUnit());
        EXPECT_EQ(got->GetYMin(), want.GetYMin());
        EXPECT_EQ(got->GetYMax(), want.GetYMax());
        EXPECT_EQ(got->GetYTitle(), want.GetYTitle());
        EXPECT_EQ(got->GetStep(), want.GetStep());
        EXPECT_EQ(got->Family(), want.Family());
        EXPECT_EQ(got->Data(), want.Data());
        // The back pointer has to name the container that did the loading, as it is not something
        // a file can store.
        EXPECT_EQ(got->GetContainer(), &back);
    }
}

// Cuts the golden file at each length from 0 to one byte short of complete. A short cut can fail
// the check of the file's start, which raises, and a later one fails during loading, which shows a
// message; both outcomes are accepted, but silence is not.
TEST(NativeRecord, TruncatedFilesFailAndOpenNothing)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    const std::string golden = goldenFile();
    const std::string path = tempPath("cut.fl");
    for (size_t n = 0; n < golden.size(); ++n) {
        SCOPED_TRACE(n);
        writeFile(path, golden.substr(0, n));
        // Messages from the previous length would otherwise spoil the count of exactly one below.
        ui.clear();
        std::vector<std::string> paths{path};
        bool raised = false;
        try {
            OpenMeasurementFiles(paths, false);
        } catch (const EInOutError& e) {
            raised = true;
            EXPECT_EQ(e.message(), "File " + path + " is not a valid measurement file");
            // The list of paths is emptied even when the call raises, so it has to be refilled for
            // each length.
            EXPECT_TRUE(paths.empty());
        }
        if (!raised) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_TRUE(ui.messages()[0].text.startsWith(QString::fromStdString("File " + path + " failed to load.\n")));
            EXPECT_EQ(ui.messages()[0].caption, "Load measurement");
        }
        // Whichever way the load failed, no window may show the part that was read.
        EXPECT_TRUE(windows.windows.empty());
    }
}

TEST(NativeRecord, HugeAndNegativeCountsFailWithoutAllocating)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string goodScan = testScanRecord(kScanB, "", 0.1f, 0, {42});
    // A scan record claiming 2^31 - 1 points with one value present.
    std::string hugeScan = goodScan;
    // The count starts 21 bytes before the end of this one-value record, with 17 bytes behind it.
    // The sum is tied to the layout of the record's tail and has to change with it.
    const size_t countAt = hugeScan.size() - 4 - 5 - 8 - 4;
    const int32_t huge = 0x7fffffff;
    // Four bytes replace four, so the rest of the record keeps its offsets and the count is the
    // sole damage.
    hugeScan.replace(countAt, 4, std::string(reinterpret_cast<const char*>(&huge), 4));
    std::string negativeScan = goodScan;
    const int32_t negative = -5;
    negativeScan.replace(countAt, 4, std::string(reinterpret_cast<const char*>(&negative), 4));
    // In the last case the first 20 bytes are the type string with NUL (14), the line end (2) and
    // the type code (4). The run of x therefore begins inside the next field and has no NUL of its
    // own. A scan count of -1 must fail too, not pass for an empty container.
    const std::vector<Case> cases = {
        {"huge point count", containerFile(kContainer, 1, {hugeScan})},
        {"negative point count", containerFile(kContainer, 1, {negativeScan})},
        {"huge scan count", containerFile(kContainer, 0x7fffffff, {goodScan})},
        {"negative scan count", containerFile(kContainer, -1, {goodScan})},
        {"huge string", containerFile(kContainer, 1, {goodScan.substr(0, 20) + std::string(100000, 'x')})},
    };
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("huge.fl");
        writeFile(path, c.bytes);
        TMeasContainer container("", 1500, "");
        EXPECT_THROW(container.LoadFromFile(path), EInOutError);
    }
}

TEST(NativeRecord, DamagedAxisFailsWithItsReason)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A copy with a single field changed, so the start value is what the load has to object to.
    MeasFields nanStart = kScanB;
    nanStart.xMin = nan;
    struct Case {
        const char* name;
        std::string scan;
        const char* reason;
    };
    // Each record holds one point, for which the step has no effect on the axis, yet a step of
    // zero or a non-finite one is still refused.
    const Case cases[] = {
        {"NaN step", testScanRecord(kScanB, "s", nan, 0, {1}), "Damaged record: scan 's' has the step nan"},
        {"zero step", testScanRecord(kScanB, "s", 0, 0, {1}), "Damaged record: scan 's' has the step 0"},
        {"infinite step", testScanRecord(kScanB, "s", -inf, 0, {1}), "Damaged record: scan 's' has the step -inf"},
        {"NaN start", testScanRecord(nanStart, "s", 1, 0, {1}), "Damaged record: scan 's' has the start nan"},
    };
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        const std::string path = tempPath("axis.fl");
        writeFile(path, containerFile(kContainer, 1, {c.scan}));
        std::vector<std::string> paths{path};
        // The file begins as a valid container, so the failure is reported as a message and an
        // empty result, not as an exception.
        EXPECT_TRUE(OpenMeasurementFiles(paths, false).empty());
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), "File " + path + " failed to load.\n" + c.reason);
    }
}

TEST(NativeRecord, NonFiniteValuesOpenAsStoredAndAreTold)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    const std::string path = tempPath("values.fl");
    // The scan without such values comes first, to show that it is left out of the message and
    // does not disturb the naming of the others.
    writeFile(path, containerFile(kContainer, 3,
                                  {testScanRecord(kScanB, "clean", 1, 0, {1, 2}),
                                   testScanRecord(kScanB, "holes", 1, 0, {1, nan, 3, -inf, inf}),
                                   testScanRecord(kScanB, "last", 1, 0, {1, 2, nan})}));
    std::vector<std::string> paths{path};
    const auto shown = OpenMeasurementFiles(paths, false);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0]->ScanCount(), 3);
    const auto& holes = static_cast<const TScan&>(shown[0]->GetScan(1));
    // NaN is unequal to itself, so it needs isnan; the infinity can be compared directly.
    EXPECT_TRUE(std::isnan(holes.Data()[1]));
    EXPECT_EQ(holes.Data()[3], -inf);
    // One message covers the whole file, with a line for each affected scan. Points are counted
    // from 1: the NaN at index 1 of 'holes' is reported as point 2, and NaN, -inf and inf make its
    // three values.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.toStdString(),
              "File " + path + " holds values that are not finite numbers.\n"
              "Scan 'holes': 3 values are not a number or infinite, the first at point 2.\n"
              "Scan 'last': 1 value is not a number or infinite, the first at point 3.");
    EXPECT_EQ(ui.messages()[0].caption, "Load measurement");
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Warning);
}

TEST(NativeRecord, UnknownScanCodeKeepsEarlierScansAndForgetsThePath)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    MeasFields unknown = kScanB;
    // The code is on the second of three records, so there is one good scan before it and one
    // after it.
    unknown.code = 4242;
    const std::string path = tempPath("partial.fl");
    writeFile(path, containerFile(kContainer, 3,
                                  {testScanRecord(kScanA, "decay A", 0.5f, 1, {3, -1, 8, 0.25f}),
                                   testScanRecord(unknown, "", 0.1f, 0, {42}),
                                   testScanRecord(kScanB, "", 0.1f, 0, {42})}));
    std::vector<std::string> paths{path};
    const auto shown = OpenMeasurementFiles(paths, false);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "File: \"partial\" illegal MeasurementType 4242");
    EXPECT_EQ(ui.messages()[0].caption, "MeasContainer Load");
    ASSERT_EQ(shown.size(), 1u);
    // Loading stops at the unknown code: the scan before it is kept, and the good third one is not
    // read.
    EXPECT_EQ(shown[0]->ScanCount(), 1);
    EXPECT_FALSE(shown[0]->Saved);
    EXPECT_FALSE(shown[0]->HasFile);
    // With the path forgotten, a plain Save cannot replace the three-scan file with the single
    // scan that was loaded.
    EXPECT_EQ(shown[0]->GetFileName(), "");

    // Save has no path to write to: the complete file stays as it was.
    const std::string before = readFile(path);
    ui.clear();
    shown[0]->Save();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(shown[0]->Saved);
}

TEST(NativeRecord, PeekFileTellsMissingForeignAndContainerFiles)
{
    const std::string dir = tempPath("peek");
    QDir().mkpath(QString::fromStdString(dir));
    const std::string fifo = dir + "/pipe.fl";
    // Opening a pipe for reading normally waits until a writer appears, so a PeekFile that simply
    // opened it would hang here. mkfifo also fails on an existing name, so the folder has to be
    // fresh.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string bytes; // "" with create=false: no file
        bool create;
        int32_t result;
    };
    // -2 means there is no file, -1 that it does not start like a native file, and otherwise the
    // type code is returned. The magic without code is 18 characters, the NUL and a CR, 20 bytes
    // in total, so the LF and the code are absent.
    const std::vector<Case> cases = {
        {"missing", "", false, -2},
        {"empty", "", true, -1},
        {"short", "QAZ", true, -1},
        {"wrong magic", "QAZX Multiple Scans", true, -1},
        {"magic without code", std::string("QAZ Multiple Scans\0\r", 20), true, -1},
        {"container", goldenFile(), true, 1500},
        {"code 1600", containerFile({"x", 1600, "", 0, 0, "", "", 0, 0, ""}, 0, {}), true, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name + ".fl";
        if (c.create)
            writeFile(path, c.bytes);
        EXPECT_EQ(PeekFile(path), c.result);
    }
    EXPECT_EQ(PeekFile(dir), -2); // a folder counts as missing
    EXPECT_EQ(PeekFile(fifo), -1);
}

TEST(NativeRecord, UnreadableFileCannotBeOpened)
{
    // Permission bits do not keep root from reading, so under root the expected error would not
    // occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string path = tempPath("secret.fl");
    writeFile(path, goldenFile());
    chmod(path.c_str(), 0);
    try {
        PeekFile(path);
        // The try block is used in place of EXPECT_THROW because the message is checked as well;
        // this line catches the case where nothing is thrown.
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.message(), "Can't open " + path);
    }
}
