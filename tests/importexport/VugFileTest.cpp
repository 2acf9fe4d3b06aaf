// Vug files: loading, the derived kind and texts, the plausibility test and
// saving, on fixtures written byte by byte from the format's offsets.
#include "VugFixtures.h"

#include "ScriptedUi.h"
#include "TestSupport.h"

#include "core/CoreExceptions.h"
#include "core/TTimeScan.h"
#include "importexport/VugExport.h"
#include "importexport/VugFileIO.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexa;
using namespace vexa::test;

namespace {

// Runs the reader on an in-memory file. QBuffer needs a non-const QByteArray that outlives it,
// hence the local copy, and anything ReadVug throws passes straight to the calling test.
TVugFile loadBytes(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TVugFile vug;
    ReadVug(vug, buffer);
    return vug;
}

} // namespace

// Fixes the block order of a full decay file: headers, first data block, extended block, second
// data block. Saving the loaded record must give back the identical bytes, so a field that is read
// but not written, or written elsewhere, shows up here.
TEST(VugFile, DecayWithExtendedAndSecondBlocksLoadsAndSavesByteForByte)
{
    VugBytes v;
    // Channels are inclusive, so 10 to 12 needs three floats. The second argument, -1, announces
    // the second data block and the fourth, -1, the extended block.
    v.headers(0, -1, 0, -1, 10, 12, 2.5f, 0.05f).floats({1, 2, 3});
    v.b.append(VugExt().f(0, 300).f(4, 450).t(80, "V").t(86, "nF").f(56, 1.5f).b);
    v.floats({4, 5, 6});
    const TVugFile vug = loadBytes(v.b);
    EXPECT_EQ(vug.ScanKind, 0);
    EXPECT_EQ(vug.DataBlock, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(vug.SecondDataBlock, (std::vector<float>{4, 5, 6}));
    EXPECT_FLOAT_EQ(vug.extFloat(4), 450);
    EXPECT_EQ(vug.extText(86), "nF");
    EXPECT_EQ(vug.AcqTime, 2.5f);
    // Exact comparison works because both sides are the same single-precision product, channel
    // number times step: about 0.5 here and 0.6 for the last channel.
    EXPECT_EQ(vug.XStart, 10 * 0.05f);
    EXPECT_EQ(vug.XEnd, 12 * 0.05f);
    EXPECT_EQ(vug.XTitle, "Time");
    EXPECT_EQ(vug.XUnit, "s");
    EXPECT_EQ(vug.YTitle, "Counts");

    QByteArray out;
    ASSERT_TRUE(SerialiseVug(vug, out));
    EXPECT_EQ(out, v.b);
}

// Checks how the kind and axis texts are derived from the stored header, then that saving restores
// the stored form. A file stored as type 999 loads as 102, for example, yet must be written with
// 999 again.
TEST(VugFile, KindsAxisTextsAndBlocksFromTheHeader)
{
    // The kind is the one expected after loading, which for type 999 differs from the stored word;
    // fitBytes is the expected size of FitBlock.
    struct Case {
        const char* name;
        QByteArray bytes;
        int32_t kind;
        const char* xTitle;
        const char* xUnit;
        const char* yTitle;
        size_t fitBytes;
    };
    // Two channels with the optional fit bytes straight after the data. The filler is non-zero so
    // that lost or zeroed fit bytes would break the byte comparison.
    auto fit = [](int16_t kind, int16_t aux, int fitBytes) {
        VugBytes v;
        v.headers(kind, 0, aux, 0, 0, 1, 0, 0.1f).floats({7, 8});
        v.b.append(QByteArray(fitBytes, '\x11'));
        return v.b;
    };
    // Type 999 leaves the real kind to the text at offset 86 of the extended block, while 95 and
    // 98 hold the x and y units.
    auto spectral = [](const char* kindText, int16_t aux, const char* unit, const char* yUnit) {
        VugBytes v;
        v.headers(999, 0, aux, -1, 5, 6, 0, 1).floats({1, 2});
        v.b.append(VugExt().t(86, kindText).t(95, unit).t(98, yUnit).b);
        return v.b;
    };
    // With type 0, a second header word of 1 changes only the y title to Intensity; the kind stays
    // 0 and no second block follows.
    VugBytes intensity;
    intensity.headers(0, 1, 0, 0, 0, 0, 0, 1).floats({1});
    VugBytes residuals;
    residuals.headers(-1, 0, 0, 0, 0, 0, 0, 1).floats({1});
    VugBytes anisotropy;
    anisotropy.headers(-5, 0, 0, 0, 0, 0, 0, 1).floats({1});
    // The kind text matches in either case ("em" gives 102) but not with a trailing blank: "AB "
    // falls back to 100 on a time axis. An aux word of -1 means temperature and wins even over
    // "EX". The degree literal is split because C is a hex digit and would otherwise be taken into
    // the \xB0 escape.
    const Case cases[] = {
        {"em spectrum", spectral("em", 0, "", ""), 102, "Em Wavelength", "nm", "Counts", 0},
        {"temperature", spectral("EX", -1, "", ""), 105, "Temperature", "\xB0" "C", "Counts", 0},
        {"temperature K", spectral("", -1, "K", ""), 105, "Temperature", "K", "Counts", 0},
        {"absorption", spectral("AB", 0, "", "od"), 101, "Abs Wavelength", "nm", "delta OD", 0},
        {"trailing blank", spectral("AB ", 0, "", "V"), 100, "Time", "s", "volts", 0},
        {"kind-2 fit", fit(2, 0, 0), 2, "Time", "s", "Counts", 0},
        {"kind 5 with fit block", fit(5, 3, 28), 5, "Time", "s", "Counts", 28},
        {"kind 5 without", fit(5, 0, 0), 5, "Time", "s", "Counts", 0},
        {"intensity", intensity.b, 0, "Time", "s", "Intensity", 0},
        {"residuals", residuals.b, -1, "Time", "s", "Std Dev", 0},
        {"anisotropy", anisotropy.b, -5, "Time", "s", "Anisotropy", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TVugFile vug = loadBytes(c.bytes);
        EXPECT_EQ(vug.ScanKind, c.kind);
        EXPECT_EQ(vug.XTitle, c.xTitle);
        EXPECT_EQ(vug.XUnit, c.xUnit);
        EXPECT_EQ(vug.YTitle, c.yTitle);
        EXPECT_EQ(vug.FitBlock.size(), c.fitBytes);
        QByteArray out;
        ASSERT_TRUE(SerialiseVug(vug, out));
        EXPECT_EQ(out, c.bytes);
    }
}

// A stored step of 0 is replaced by a derived step of 1, so the axis limits equal the channel
// numbers 3 and 5.
TEST(VugFile, ZeroStepMeansChannels)
{
    VugBytes v;
    v.headers(0, 0, 0, 0, 3, 5, 0, 0).floats({1, 2, 3});
    const TVugFile vug = loadBytes(v.b);
    EXPECT_EQ(vug.XTitle, "Channel");
    EXPECT_EQ(vug.XUnit, "");
    EXPECT_EQ(vug.DerivedStep, 1.0f);
    EXPECT_EQ(vug.XStart, 3.0f);
    EXPECT_EQ(vug.XEnd, 5.0f);
}

// The buffer is kept in the test, not hidden in loadBytes, because the read position afterwards is
// part of the check.
TEST(VugFile, SpectralFileReadsNoSecondBlockWhateverItsDataFlag)
{
    VugBytes v;
    v.headers(999, -1, 0, 0, 0, 1, 0, 1).floats({1, 2}).floats({9, 9});
    QByteArray bytes = v.b;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TVugFile vug;
    ReadVug(vug, buffer);
    EXPECT_TRUE(vug.SecondDataBlock.empty());
    // 48 header bytes plus two 4-byte floats make 56; the 8 bytes of the would-be second block
    // stay unread.
    EXPECT_EQ(buffer.pos(), 56);
}

TEST(VugFile, PlausibilityTest)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
    };
    // Eight 16-bit words and two floats fill bytes 0 to 23, and the six floats in rest fill 24 to
    // 47. Index 1 of rest is therefore offset 28, index 2 is 32 and index 5 is 44.
    auto header = [](int16_t type, int16_t first, int16_t last, std::vector<float> rest,
                     int16_t reserved = 0) {
        VugBytes v;
        v.i16(type).i16(0).i16(0).i16(reserved).i16(0).i16(0).i16(first).i16(last).f32(0).f32(1);
        v.floats(rest);
        return v.b;
    };
    // Offsets 28 and 32 swap roles: a non-zero float at 28 is accepted for time files only, one at
    // 32 for spectral files only. The 9999 limit on the last channel likewise binds time files but
    // not type 999.
    const Case cases[] = {
        {"decay", header(0, 0, 9, {0, 0, 0, 0, 0, 0}), true},
        {"spectral, float at 32", header(999, 0, 9, {0, 0, 1, 0, 0, 0}), true},
        {"time, float at 28", header(0, 0, 9, {0, 1, 0, 0, 0, 0}), true},
        {"spectral, float at 28", header(999, 0, 9, {0, 1, 0, 0, 0, 0}), false},
        {"time, float at 32", header(0, 0, 9, {0, 0, 1, 0, 0, 0}), false},
        {"float at 44", header(0, 0, 9, {0, 0, 0, 0, 0, 1}), false},
        {"time, last 9999", header(14, 0, 9999, {0, 0, 0, 0, 0, 0}), true},
        {"time, last 10000", header(0, 0, 10000, {0, 0, 0, 0, 0, 0}), false},
        {"spectral, last 10000", header(999, 0, 10000, {0, 0, 0, 0, 0, 0}), true},
        {"kind 15", header(15, 0, 9, {0, 0, 0, 0, 0, 0}), false},
        {"kind -10", header(-10, 0, 9, {0, 0, 0, 0, 0, 0}), false},
        {"reserved word", header(0, 0, 9, {0, 0, 0, 0, 0, 0}, 1), false},
        {"last below first", header(0, 5, 3, {0, 0, 0, 0, 0, 0}), false},
        {"47 bytes", header(0, 0, 9, {0, 0, 0, 0, 0, 0}).left(47), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidVugFile(writeFile(dir.path() + "/" + c.name, c.bytes)), c.valid);
    }
    // A directory or a missing path must give a plain false; an exception would fail the test.
    EXPECT_FALSE(IsValidVugFile(QFile::encodeName(dir.path()).toStdString()));
    EXPECT_FALSE(IsValidVugFile(QFile::encodeName(dir.path() + "/missing").toStdString()));
}

// Each fixture breaks one length or range rule: 2 floats where channels 0 to 9 need 10, an
// announced extended block that is absent, a last channel below the first, and 20 bytes where the
// headers take 48.
TEST(VugFile, ShortOrInconsistentFilesRaiseAndLeaveTheRecord)
{
    QTemporaryDir dir;
    VugBytes shortData;
    shortData.headers(0, 0, 0, 0, 0, 9, 0, 1).floats({1, 2});
    VugBytes missingExt;
    missingExt.headers(0, 0, 0, -1, 0, 0, 0, 1).floats({1});
    VugBytes backwards;
    backwards.headers(0, 0, 0, 0, 5, 3, 0, 1);
    for (const QByteArray& bytes : {shortData.b, missingExt.b, backwards.b, QByteArray(20, '\0')}) {
        TVugFile vug;
        // A marker value: if loading filled the caller's record before failing, the 42 would be
        // overwritten.
        vug.FileType = 42;
        EXPECT_THROW(LoadVugFile(vug, writeFile(dir.path() + "/f", bytes)), EInOutError);
        EXPECT_EQ(vug.FileType, 42);
    }
    TVugFile vug;
    EXPECT_THROW(LoadVugFile(vug, QFile::encodeName(dir.path() + "/none").toStdString()), EInOutError);
}

TEST(VugFile, FailedSaveIsToldAndKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TVugFile vug;
    vug.LastChannel = 1;
    vug.DataBlock = {1, 2};
    const std::string path = writeFile(dir.path() + "/old.gdf", "old");
    // LastChannel 1 calls for two values, so the save must fail, and it must do so without having
    // touched the existing file.
    vug.DataBlock = {1}; // one value short of the channels
    EXPECT_FALSE(SaveVugFile(vug, path));
    QFile old(QString::fromStdString(path));
    old.open(QIODevice::ReadOnly);
    EXPECT_EQ(old.readAll(), "old");
    const std::string noFolder = QFile::encodeName(dir.path() + "/no/such/x.gdf").toStdString();
    vug.DataBlock = {1, 2};
    EXPECT_FALSE(SaveVugFile(vug, noFolder));
    // One message per failed save. The assertion stops the test here on a mismatch, which keeps
    // the index 1 below within range.
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, QString::fromStdString("Unable to write to file " + noFolder));
    EXPECT_EQ(ui.messages()[1].caption, "File write error");
    EXPECT_EQ(ui.messages()[1].icon, MsgIcon::Warning);
}

// Takes a scan through the whole path: export to disk, exact check of the bytes, load, and import
// into a fresh scan.
TEST(VugFile, DecayWithSecondArrayExportsAndImportsBackEqual)
{
    QTemporaryDir dir;
    TTimeScan scan("Decay 1, 450nm", 5000, "Time Scan");
    scan.SetTimeAxis(4, 1, 0.05f, 1, 0);
    scan.Data() = vexa::FloatArray{10, 20, 30, 40};
    scan.SetStatistics(2);
    scan.SecondData() = vexa::FloatArray{1, 2, 3, 4};
    scan.SetAcqTime(12.5f);
    const std::string path =
        QFile::encodeName(dir.path()).toStdString() + "/" + MakeExportFileName(scan.GetDescription());
    EXPECT_EQ(path.substr(path.size() - 10), "Decay1.gdf");
    ASSERT_TRUE(ExportScanAsVug(scan, path));
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    VugBytes expected;
    // Four points become channels 0 to 3, and the second array sets the -1 flag without an
    // extended block.
    expected.headers(0, -1, 0, 0, 0, 3, 12.5f, 0.05f).floats({10, 20, 30, 40}).floats({1, 2, 3, 4});
    EXPECT_EQ(file.readAll(), expected.b);

    TVugFile vug;
    LoadVugFile(vug, path);
    TTimeScan back("back", 5000, "Time Scan");
    back.ImportVugRecord(vug);
    EXPECT_EQ(back.GetPointCount(), 4);
    EXPECT_EQ(std::vector<float>(back.Data().begin(), back.Data().end()),
              (std::vector<float>{10, 20, 30, 40}));
    EXPECT_EQ(std::vector<float>(back.SecondData().begin(), back.SecondData().end()),
              (std::vector<float>{1, 2, 3, 4}));
    // The value 2 is not among the header arguments above, so the import has to restore it from
    // the record.
    EXPECT_EQ(back.GetStatistics(), 2);
    EXPECT_EQ(back.GetStep(), 0.05f);
    EXPECT_EQ(back.GetAcqTime(), 12.5f);
}

// Names are cut at the comma, lose blanks and dots, and keep at most eight characters:
// "Sample12345" becomes "Sample12.gdf". Empty or blank-and-dot names get the fallback vugexprt,
// whereas ",abc" keeps an empty stem.
TEST(VugExport, FileNamesAndExportableScans)
{
    const std::pair<const char*, const char*> names[] = {
        {"Decay 1, 450nm", "Decay1.gdf"}, {",abc", ".gdf"}, {"", "vugexprt.gdf"},
        {" . ", "vugexprt.gdf"}, {"a.b.c.d.e.f.g.h.i.j", "abcdefgh.gdf"}, {"Sample12345", "Sample12.gdf"}};
    for (const auto& [name, file] : names)
        EXPECT_EQ(MakeExportFileName(name), file) << name;
    EXPECT_TRUE(IsVugExportableScan(TTimeScan("d", 5000, "Time Scan")));
    EXPECT_FALSE(IsVugExportableScan(TTimeAnisoScan("d", 5100, "Anisotropy Time Scan")));
}
