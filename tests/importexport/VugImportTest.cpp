// The Vug importers: container names and the import counter, joining, the
// anisotropy, map and TRES checks, on files written byte by byte.
#include "VugFixtures.h"

#include "ScriptedUi.h"

#include "core/TMapContainer.h"
#include "core/TScan.h"
#include "importexport/VugImport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vexa;
using namespace vexa::test;

namespace {

struct Folder {
    QTemporaryDir dir;
    std::string add(const QString& name, const QByteArray& bytes)
    {
        return writeFile(dir.path() + "/" + name, bytes);
    }
};

std::vector<std::string> names(const VugImportResult& r)
{
    std::vector<std::string> out;
    for (const auto& c : r.containers)
        out.push_back(c->GetDescription());
    return out;
}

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
    const std::vector<std::string> files = {f.add("c.gdf", decayFile(0, {1, 2})),
                                            f.add("A.gdf", decayFile(0, {3, 4})),
                                            f.add("b.gdf", decayFile(0, {5, 6}))};
    ImportCounter counter;
    VugImportResult r = RunVugImport(VugOpenAs::Measurement, files, {false}, counter);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(names(r), (std::vector<std::string>{"VUGFile0", "VUGFile1", "VUGFile2"}));
    EXPECT_EQ(r.containers[0]->GetScan(0).GetDescription(), "A gdf"); // name order
    EXPECT_EQ(r.containers[0]->GetTypeCode(), 1500);
    EXPECT_EQ(counter.value, 3);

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
    VugBytes kind5;
    kind5.headers(5, 0, 0, -1, 0, 0, 0, 1).floats({1});
    kind5.b.append(VugExt().t(86, "XY").b);
    const std::string fit = f.add("k5.gdf", kind5.b);
    const std::string junk = f.add("junk.gdf", "short");
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    ImportCounter counter;
    const VugImportResult r =
        RunVugImport(VugOpenAs::Measurement, {decay, spectrum, fit, junk}, {true}, counter);
    EXPECT_EQ(names(r), (std::vector<std::string>{"VUGFiles0"}));
    EXPECT_EQ(r.containers[0]->ScanCount(), 1);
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
            ASSERT_EQ(names(r), (std::vector<std::string>{"VUGAnisoTimeScan 0"}));
            EXPECT_EQ(r.containers[0]->GetTypeCode(), 1510);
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
    const Case cases[] = {{{250, 260, 270, 280.05f}, true}, {{250, 260, 275}, false},
                          {{250, 250, 250}, false}, {{260, 250}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.excitation.size());
        Folder f;
        std::vector<std::string> files;
        for (size_t i = 0; i < c.excitation.size(); ++i)
            files.push_back(f.add(QString("MAP.%1").arg(i, 3, 10, QChar('0')),
                                  spectrumFile("EM", {1, 2}, c.excitation[i], 500)));
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        ImportCounter counter;
        const VugImportResult r = RunVugImport(VugOpenAs::Map, files, {}, counter);
        if (c.accepted) {
            ASSERT_EQ(names(r), (std::vector<std::string>{"VUGEmMap0"}));
            auto& map = static_cast<TMapContainer&>(*r.containers[0]);
            float start, stop, step;
            map.GetMapAxis(start, stop, step);
            EXPECT_EQ(start, 250.0f);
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
    const VugImportResult r = RunVugImport(VugOpenAs::Correction, {absorption, emission}, {}, counter);
    EXPECT_EQ(names(r), (std::vector<std::string>{"VUGCorrFile0"}));
    EXPECT_EQ(r.containers[0]->GetScan(0).GetTypeName(), "Correction Emission Scan");
    EXPECT_EQ(texts(ui), QStringList{"File: \"abs cor\" illegal VUG correction file AB"});

    const std::vector<std::string> temps = {f.add("T.001", spectrumFile("EX", {1}, 0, 0, 280)),
                                            f.add("T.002", spectrumFile("EX", {1}, 0, 0, 290))};
    const VugImportResult t = RunVugImport(VugOpenAs::TemperatureMap, temps, {}, counter);
    ASSERT_EQ(names(t), (std::vector<std::string>{"VUGTempExMap1"}));
    EXPECT_EQ(static_cast<TMapContainer&>(*t.containers[0]).GetMapAxisUnit(), "K");
    EXPECT_EQ(counter.value, 2);
}
