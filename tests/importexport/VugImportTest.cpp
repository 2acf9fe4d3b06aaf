// The Vug importers: container names and the import counter, joining, the
// anisotropy, map and TRES checks, on files written byte by byte.
#include "VugFixtures.h"

#include "ScriptedUi.h"

#include "core/MeasurementClasses.h"
#include "core/TMapContainer.h"
#include "core/TScan.h"
#include "core/TTimeScan.h"
#include "importexport/VugImport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexa;
using namespace vexa::test;

namespace {

// Owns a temporary directory that goes away with the object, so the paths add() returns are good
// only while the Folder lives. The loops below make one per case, which keeps files of one case
// out of the next.
struct Folder {
    QTemporaryDir dir;
    // The name may hold a sub-folder, as in "HV/SAMPLE.VV"; writeFile creates it before writing.
    std::string add(const QString& name, const QByteArray& bytes)
    {
        return writeFile(dir.path() + "/" + name, bytes);
    }
};

// Descriptions in container order, so one comparison with a list checks the count, the naming and
// the order together.
std::vector<std::string> names(const VugImportResult& r)
{
    std::vector<std::string> out;
    for (const auto& c : r.containers)
        out.push_back(c->GetDescription());
    return out;
}

// Keeps the order in which the messages came up and drops their captions; a test that cares about
// a caption reads ui.messages() itself.
QStringList texts(const ScriptedUi& ui)
{
    QStringList out;
    for (const auto& m : ui.messages())
        out << m.text;
    return out;
}

} // namespace

TEST(VugImport, MeasurementFilesNamesCounterAndJoining)
{
    Folder f;
    // Handed over as c, A, b on purpose: neither this order nor its reverse is the name order
    // expected below.
    const std::vector<std::string> files = {f.add("c.gdf", decayFile(0, {1, 2})),
                                            f.add("A.gdf", decayFile(0, {3, 4})),
                                            f.add("b.gdf", decayFile(0, {5, 6}))};
    ImportCounter counter;
    VugImportResult r = RunVugImport(VugOpenAs::Measurement, files, {false}, counter);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(names(r), (std::vector<std::string>{"VUGFile0", "VUGFile1", "VUGFile2"}));
    // The first container holds A.gdf although c.gdf was passed first. The description is the file
    // name with its dot turned into a space.
    EXPECT_EQ(r.containers[0]->GetScan(0).GetDescription(), "A gdf"); // name order
    EXPECT_EQ(r.containers[0]->GetTypeCode(), 1500);
    // The counter moves on by one per container made, not per file: three here, but one for the
    // same three files joined below.
    EXPECT_EQ(counter.value, 3);

    // A fresh counter, so that the joined container is numbered from 0 again.
    ImportCounter joined;
    r = RunVugImport(VugOpenAs::Measurement, files, {true}, joined);
    EXPECT_EQ(names(r), (std::vector<std::string>{"VUGFiles0"}));
    EXPECT_EQ(r.containers[0]->GetTypeCode(), 1500);
    EXPECT_EQ(r.containers[0]->ScanCount(), 3);
    EXPECT_EQ(joined.value, 1);
}

TEST(VugImport, RefusalsOfTheMeasurementImporter)
{
    Folder f;
    const std::string decay = f.add("a.gdf", decayFile(0, {1, 2}));
    const std::string spectrum = f.add("b.gdf", spectrumFile("EM", {1, 2}));
    // A record of kind 5 with a single point (channels 0 to 0). The text at offset 86 of its
    // extended block is what the refusal message quotes.
    VugBytes kind5;
    kind5.headers(5, 0, 0, -1, 0, 0, 0, 1).floats({1});
    kind5.b.append(VugExt().t(86, "XY").b);
    const std::string fit = f.add("k5.gdf", kind5.b);
    // Five bytes, far less than the 48 that the two headers take (eight 16-bit integers and eight
    // floats).
    const std::string junk = f.add("junk.gdf", "short");
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    ImportCounter counter;
    // Joining is on and the decay sorts first, so it settles what the container holds; the
    // spectrum is then refused for mixing, and only one scan remains.
    const VugImportResult r =
        RunVugImport(VugOpenAs::Measurement, {decay, spectrum, fit, junk}, {true}, counter);
    EXPECT_EQ(names(r), (std::vector<std::string>{"VUGFiles0"}));
    EXPECT_EQ(r.containers[0]->ScanCount(), 1);
    // The junk file is reported first although b.gdf sorts before it and it was passed last: files
    // that are not valid are told before the scans are put into the container.
    EXPECT_EQ(texts(ui), (QStringList{
                             QString::fromStdString("File " + junk + " is not a valid VUG file"),
                             "b.gdf skipped...cannot open Spectral and Lifetime data into same container",
                             "File: \"k5 gdf\" illegal/not supported VUG scan XY"}));
}

TEST(VugImport, AnisotropySetChecksByExtension)
{
    struct Case {
        const char* name;
        std::vector<const char*> files;
        const char* message; // nullptr: accepted
    };
    // Each refused set breaks one rule only. "XX" and "HH alone" contain a complete VV/VH pair, so
    // the extra file alone causes the refusal. "folder HV" has the text HV in its path but not as
    // an extension, and must not count as an HV file.
    const Case cases[] = {
        {"pair", {"SAMPLE.VV", "SAMPLE.VH"}, nullptr},
        {"folder HV", {"HV/SAMPLE.VV", "HV/SAMPLE.VH"}, nullptr},
        {"VV alone", {"SAMPLE.VV"}, "Must have both \".VV\" and \".VH\" files."},
        {"XX", {"SAMPLE.VV", "SAMPLE.VH", "SAMPLE.XX"}, "All files must have valid extensions (*.VV,*.VH,*.HV,*.HH)"},
        {"HH alone", {"S.VV", "S.VH", "S.HH"}, "Must have both \".HH\" and \".HV\" files."},
        {"base names", {"A.VV", "B.VH"}, "All selected files must have identical names up to, but not including, the extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        std::vector<std::string> files;
        for (const char* name : c.files)
            files.push_back(f.add(name, decayFile(0, {1, 2})));
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        ImportCounter counter;
        const VugImportResult r = RunVugImport(VugOpenAs::Anisotropy, files, {}, counter);
        if (!c.message) {
            EXPECT_TRUE(ui.messages().empty());
            // An assertion that stops the test, because containers[0] is read right after it and
            // an empty result has no such element.
            ASSERT_EQ(names(r), (std::vector<std::string>{"VUGAnisoTimeScan 0"}));
            EXPECT_EQ(r.containers[0]->GetTypeCode(), 1510);
            // VH comes first in the container although the VV file is passed first.
            EXPECT_EQ(r.containers[0]->GetScan(0).GetTypeName(), "VH Time Scan");
            EXPECT_EQ(r.containers[0]->GetScan(1).GetTypeName(), "VV Time Scan");
        } else {
            EXPECT_TRUE(r.containers.empty());
            EXPECT_EQ(texts(ui), QStringList{c.message});
        }
    }
}

TEST(VugImport, MapAxisSteps)
{
    struct Case {
        std::vector<float> excitation;
        bool accepted;
    };
    // The steps of the first case are 10, 10 and 10.05, a difference that is tolerated. The others
    // fail with steps 10 then 15, with a step of zero, and with a falling axis (-10).
    const Case cases[] = {{{250, 260, 270, 280.05f}, true}, {{250, 260, 275}, false},
                          {{250, 250, 250}, false}, {{260, 250}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.excitation.size());
        Folder f;
        std::vector<std::string> files;
        // Zero padding gives MAP.000, MAP.001 and so on, so name order equals the order of the
        // excitation values. Emission stays at 500, leaving excitation as the only axis that
        // varies.
        for (size_t i = 0; i < c.excitation.size(); ++i)
            files.push_back(f.add(QString("MAP.%1").arg(i, 3, 10, QChar('0')),
                                  spectrumFile("EM", {1, 2}, c.excitation[i], 500)));
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        ImportCounter counter;
        const VugImportResult r = RunVugImport(VugOpenAs::Map, files, {}, counter);
        if (c.accepted) {
            ASSERT_EQ(names(r), (std::vector<std::string>{"VUGEmMap0"}));
            // The cast is unchecked; it relies on the name asserted just above to show that this
            // is a map.
            auto& map = static_cast<TMapContainer&>(*r.containers[0]);
            float start, stop, step;
            map.GetMapAxis(start, stop, step);
            EXPECT_EQ(start, 250.0f);
            // The step is that of the first pair, not the mean (30.05 / 3, about 10.017), while
            // the stop is the last file's own wavelength.
            EXPECT_EQ(step, 10.0f);
            EXPECT_EQ(stop, 280.05f);
            EXPECT_EQ(map.GetMapAxisTitle(), "Ex Wavelength");
            EXPECT_EQ(map.ScanCount(), 4);
        } else {
            EXPECT_TRUE(r.containers.empty());
            EXPECT_EQ(texts(ui), QStringList{"File(s) have different Zaxis step values."});
        }
    }
}

TEST(VugImport, TresTypes)
{
    struct Case {
        float ex1, em1, ex2, em2;
        const char* container; // nullptr: refused
    };
    // The wavelength that differs between the two files decides the type: 300 to 310 in excitation
    // gives Ex, 450 to 460 in emission gives Em, and with neither changing there is no axis, so
    // the set is refused.
    const Case cases[] = {{300, 450, 310, 450, "VUG TRES Ex0"}, {300, 450, 300, 460, "VUG TRES Em0"},
                          {300, 450, 300, 450, nullptr}};
    for (const Case& c : cases) {
        Folder f;
        const std::vector<std::string> files = {f.add("T.001", decayFile(0, {1}, 0.05f, c.ex1, c.em1)),
                                                f.add("T.002", decayFile(0, {1}, 0.05f, c.ex2, c.em2))};
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        ImportCounter counter;
        const VugImportResult r = RunVugImport(VugOpenAs::Tres, files, {}, counter);
        if (c.container) {
            ASSERT_EQ(names(r), (std::vector<std::string>{c.container}));
            EXPECT_EQ(r.containers[0]->GetTypeCode(), 1501);
        } else {
            EXPECT_TRUE(r.containers.empty());
            EXPECT_EQ(texts(ui), QStringList{"Not TRES Map files"});
            EXPECT_EQ(ui.messages()[0].caption, "Import Vug File");
        }
    }
}

TEST(VugImport, CorrectionAndTemperatureMapKinds)
{
    Folder f;
    const std::string absorption = f.add("abs.cor", spectrumFile("AB", {1, 2}));
    const std::string emission = f.add("em.cor", spectrumFile("EM", {1, 2}));
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    ImportCounter counter;
    // The absorption file sorts first and is refused, yet the emission file still becomes number
    // 0: a refused file uses up no number.
    const VugImportResult r = RunVugImport(VugOpenAs::Correction, {absorption, emission}, {}, counter);
    EXPECT_EQ(names(r), (std::vector<std::string>{"VUGCorrFile0"}));
    EXPECT_EQ(r.containers[0]->GetScan(0).GetTypeName(), "Correction Emission Scan");
    EXPECT_EQ(texts(ui), QStringList{"File: \"abs cor\" illegal VUG correction file AB"});

    // The two files differ in temperature alone, 280 and 290, since both wavelengths are left at
    // 0.
    const std::vector<std::string> temps = {f.add("T.001", spectrumFile("EX", {1}, 0, 0, 280)),
                                            f.add("T.002", spectrumFile("EX", {1}, 0, 0, 290))};
    // Uses the counter of the correction import again, so the map is number 1 and the count ends
    // at 2: numbering runs on across kinds of import.
    const VugImportResult t = RunVugImport(VugOpenAs::TemperatureMap, temps, {}, counter);
    ASSERT_EQ(names(t), (std::vector<std::string>{"VUGTempExMap1"}));
    EXPECT_EQ(static_cast<TMapContainer&>(*t.containers[0]).GetMapAxisUnit(), "K");
    EXPECT_EQ(counter.value, 2);
}

// Records whose step is negative count their x down; every importer keeps
// the axis rising: point j of the scan is value n-1-j of the record, at the
// x the record gave it, with its variance. Saved, the container reopens the
// same and without a word.
TEST(VugImport, FallingAxesAreKeptRisingAndReopenAsImported)
{
    // A decay of four channels from 0 at -0.05 ns per channel, with its
    // variances (second block); an emission spectrum over channels -302 to
    // -299 at -1 nm: 302 nm down to 299 nm.
    const std::vector<float> counts{100, 400, 250, 90};
    // Each variance is its count plus one, so a mix-up of the two blocks, or turning only one of
    // them round, shows in the comparison.
    const std::vector<float> variances{101, 401, 251, 91};
    const std::vector<float> spectrum{5, 9, 7, 3};
    // The second header field is -1 here, where decayFile writes 0, and the variances follow the
    // extended block rather than the counts.
    auto fallingDecay = [&](float exWl) {
        VugBytes v;
        v.headers(0, -1, 0, -1, 0, 3, 10, -0.05f).floats(counts);
        v.b.append(VugExt().f(0, exWl).f(4, 450).b);
        return v.floats(variances).b;
    };
    VugBytes em;
    em.headers(999, 0, 0, -1, -302, -299, 0, -1).floats(spectrum);
    em.b.append(VugExt().f(0, 350).t(86, "EM").b);
    // The values stand in the record's order; xMin, xMax and step describe the scan after it has
    // been turned round.
    struct Case {
        const char* name;
        VugOpenAs openAs;
        std::vector<QByteArray> files;
        std::vector<float> values;
        float xMin, xMax, step;
    };
    // For the decays, channel 3 lies at 3 * -0.05 = -0.15 ns, which becomes the lower end, and
    // channel 0 the upper end at 0.
    const Case cases[] = {
        {"decay", VugOpenAs::Measurement, {fallingDecay(300)}, counts, 3 * -0.05f, 0, 0.05f},
        {"emission", VugOpenAs::Measurement, {em.b}, spectrum, 299, 302, 1},
        {"correction", VugOpenAs::Correction, {em.b}, spectrum, 299, 302, 1},
        {"TRES", VugOpenAs::Tres, {fallingDecay(300), fallingDecay(310)}, counts, 3 * -0.05f, 0, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        std::vector<std::string> files;
        for (size_t i = 0; i < c.files.size(); ++i)
            files.push_back(f.add(QString("F.%1").arg(i + 1, 3, 10, QChar('0')), c.files[i]));
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        ImportCounter counter;
        const VugImportResult r = RunVugImport(c.openAs, files, {}, counter);
        EXPECT_TRUE(ui.messages().empty()) << texts(ui).join("; ").toStdString();
        ASSERT_EQ(r.containers.size(), 1u);
        TMeasContainer& imported = *r.containers[0];
        ASSERT_EQ(imported.ScanCount(), int(c.files.size()));
        // For the decay, 100, 400, 250, 90 becomes 90, 250, 400, 100, so the 90 recorded last sits
        // at -0.15 ns. Both TRES files carry the same counts, so one expectation serves every
        // scan.
        const std::vector<float> rising(c.values.rbegin(), c.values.rend());
        const std::vector<float> risingVariances(variances.rbegin(), variances.rend());
        for (int i = 0; i < imported.ScanCount(); ++i) {
            // The reference form throws on a scan of another class, which fails the test; the
            // pointer form further down gives null for spectra, which have no variances to check
            // here.
            const auto& scan = dynamic_cast<const TScan&>(imported.GetScan(i));
            EXPECT_EQ(scan.GetStep(), c.step);
            EXPECT_FLOAT_EQ(scan.GetXMin(), c.xMin);
            EXPECT_FLOAT_EQ(scan.GetXMax(), c.xMax);
            EXPECT_EQ(std::vector<float>(scan.Data().begin(), scan.Data().end()), rising);
            if (const auto* decay = dynamic_cast<const TTimeScan*>(&scan)) {
                EXPECT_EQ(std::vector<float>(decay->SecondData().begin(), decay->SecondData().end()),
                          risingVariances);
            }
        }

        const std::string path = (f.dir.path() + "/imported.fl").toStdString();
        ASSERT_TRUE(imported.SaveAs(path));
        // Reopening goes by the type code: the registered class creates a container, which then
        // loads the file. The entry must be found, as it is dereferenced next.
        const ContainerClassEntry* entry = MeasurementClasses::containerClass(imported.GetTypeCode());
        ASSERT_NE(entry, nullptr);
        std::unique_ptr<TMeasContainer> back = entry->create("", imported.GetTypeCode(), "");
        back->LoadFromFile(path);
        // The messages were not cleared after the import, so this covers import, saving and
        // loading together.
        EXPECT_TRUE(ui.messages().empty()) << texts(ui).join("; ").toStdString();
        ASSERT_EQ(back->ScanCount(), imported.ScanCount());
        for (int i = 0; i < back->ScanCount(); ++i) {
            const auto& want = dynamic_cast<const TScan&>(imported.GetScan(i));
            const auto& got = dynamic_cast<const TScan&>(back->GetScan(i));
            // Compared exactly, unlike the limits after the import: writing and reading back must
            // not change a single value.
            EXPECT_EQ(got.GetStep(), want.GetStep());
            EXPECT_EQ(got.GetXMin(), want.GetXMin());
            EXPECT_EQ(got.GetXMax(), want.GetXMax());
            EXPECT_EQ(got.Data(), want.Data());
        }
    }
}
