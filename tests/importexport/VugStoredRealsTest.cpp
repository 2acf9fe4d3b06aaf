// Every real of a Vug file's headers, stored as NaN or an infinity in a file
// written byte by byte from the format's offsets, for every kind of record
// the importers open: the import refuses the file naming it, or keeps the
// value and says so naming the file, as opening a native file does; or it
// does not take the value at all. Whether a value was taken is read off the
// imported scan itself: saved as a native file, it differs from the scan of
// the sound file.
#include "VugFixtures.h"

#include "ScriptedUi.h"
#include "TestSupport.h"

#include "core/TMeasContainer.h"
#include "importexport/VugImport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace vexa;
using namespace vexa::test;

namespace {

QByteArray bytesOf(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Record {
    std::string what;
    QByteArray bytes;
};

// Four points with an extended block whose every real is a plain finite
// value (each its own), and the texts that make the readers take the lamp's
// and the spectrum's fields.
Record record(const std::string& what, int16_t fileType, int16_t aux, const char* source, float step)
{
    VugBytes v;
    v.headers(fileType, 0, aux, -1, 100, 103, 10, step).floats({1, 2, 3, 4});
    VugExt ext;
    for (int at = 0; at < 80; at += 4)
        ext.f(at, 1.5f + float(at) / 4);
    ext.t(80, "V").t(83, "H").t(86, source).t(89, "N2");
    v.b.append(ext.b);
    return {what, v.b};
}

std::vector<Record> records()
{
    std::vector<Record> out;
    // Every time-domain kind of the format with the nanosecond lamp, whose
    // fields are read; the microsecond lamp's on a decay (the decay kinds
    // share one reader).
    for (int16_t kind = -9; kind <= 14; ++kind)
        out.push_back(record("kind " + std::to_string(kind) + " nF", kind, 0, "nF", 0.05f));
    out.push_back(record("kind 0 \xB5" "F", 0, 0, "\xB5" "F", 0.05f));
    // Every spectral kind text, and the temperature scan.
    for (const char* text : {"AB", "EM", "%T", "", "EX", "QC", "SY"})
        out.push_back(record(std::string("spectrum '") + text + "'", 999, 0, text, 1));
    out.push_back(record("temperature scan", 999, -1, "EM", 1));
    return out;
}

// The imported scan as a native file, empty when nothing was imported.
QByteArray nativeOf(VugImportResult& result, const std::string& path)
{
    if (result.containers.empty())
        return {};
    ScriptedUi quiet;
    quiet.setAutoAnswerMessages(true);
    EXPECT_TRUE(result.containers[0]->SaveAs(path));
    return bytesOf(path);
}

} // namespace

// One case for each record, so that each stays short.
class VugStoredReals : public ::testing::TestWithParam<size_t> {};

TEST_P(VugStoredReals, EveryHeaderRealThatIsNotFiniteIsRefusedOrToldNamingTheFile)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    const QString dir = processTempDir().path() + "/vug-reals";
    const std::string native = (dir + "/imported.fl").toStdString();
    int opened = 0, taken = 0;
    {
        const Record r = records()[GetParam()];
        const std::string path = writeFile(dir + "/record.dat", r.bytes);
        for (const VugOpenAs as : {VugOpenAs::Measurement, VugOpenAs::Correction}) {
            ImportCounter counter;
            ui.clear();
            VugImportResult result = RunVugImport(as, {path}, {}, counter);
            if (result.containers.empty()) {
                // Not a record this choice opens: refused naming the file.
                ASSERT_FALSE(ui.messages().empty());
                EXPECT_TRUE(ui.messages().back().text.contains(QString::fromStdString(VugDisplayName(path)))
                            || ui.messages().back().text.contains(QString::fromStdString(path)))
                    << ui.messages().back().text.toStdString();
                continue;
            }
            ASSERT_TRUE(ui.messages().empty()) << r.what << ": " << ui.messages()[0].text.toStdString();
            ++opened;
            const QByteArray sound = nativeOf(result, native);
            // Header B's eight reals, and every real of the extended block.
            std::vector<qsizetype> words;
            for (qsizetype at = 16; at < 48; at += 4)
                words.push_back(at);
            const qsizetype ext = 48 + 4 * 4;
            for (qsizetype at = ext; at < ext + 80; at += 4)
                words.push_back(at);
            for (const qsizetype at : words) {
                for (const float value : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
                    SCOPED_TRACE(r.what + ", opened as " + std::to_string(int(as)) + ", the real at byte " +
                                 std::to_string(at) + " stored as " + std::to_string(value));
                    QByteArray patched = r.bytes;
                    std::memcpy(patched.data() + at, &value, 4);
                    writeFile(dir + "/record.dat", patched);
                    ui.clear();
                    VugImportResult again = RunVugImport(as, {path}, {}, counter);
                    const std::vector<MessageBoxCall> said = ui.messages();
                    if (again.containers.empty()) {
                        // Refused, naming the file.
                        ASSERT_FALSE(said.empty());
                        EXPECT_TRUE(said.back().text.contains(QString::fromStdString(path))
                                    || said.back().text.contains(QString::fromStdString(VugDisplayName(path))))
                            << said.back().text.toStdString();
                        continue;
                    }
                    if (nativeOf(again, native) == sound) {
                        EXPECT_TRUE(said.empty()) << said[0].text.toStdString(); // not taken
                        continue;
                    }
                    // Taken: told once, naming the file and the value.
                    ++taken;
                    ASSERT_EQ(said.size(), 1u);
                    EXPECT_TRUE(said[0].text.contains(QString::fromStdString(path))) << said[0].text.toStdString();
                    EXPECT_TRUE(said[0].text.contains(std::isnan(value) ? QStringLiteral(" is nan.")
                                                      : value > 0       ? QStringLiteral(" is inf.")
                                                                        : QStringLiteral(" is -inf.")))
                        << said[0].text.toStdString();
                }
            }
        }
    }
    // A record the importers open takes reals of its headers (its step, its
    // wavelengths or its fit values).
    EXPECT_TRUE(opened == 0 || taken > 0);
}

INSTANTIATE_TEST_SUITE_P(EveryRecordKind, VugStoredReals, ::testing::Range(size_t(0), records().size()));
