// Identity, labels, plot kinds and the copy protocol of the measurement base
// classes.
#include "CoreTestSupport.h"
#include "core/MeasurementFiles.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

using vexa::test::FakeAxisDefaults;
using vexa::test::ScriptedUi;
using vexa::test::TTestScan;

// A name can contain several known fragments, and the one latest in the lookup table decides. A
// container led by a plain time scan reports kind 2 in the next test, yet "Anisotropy Time Scan"
// gives 6 and "Weighted Residuals Time Scan" gives 9. Reordering that table can therefore change
// these results.
TEST(PlotKind, LastMatchingNameInTableOrderWins)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"Anisotropy Time Scan", 6},
        {"Temperature Time T Map", 2},
        {"Impulse Anisotropy Sum Time Scan", 6},
        {"Autocorrelation Residuals Time Scan", 9},
        {"Weighted Residuals Time Scan", 9},
        {"Exponential Fit Time Scan", 5},
        {"Kinetic Scan", 3},
        {"Emission Scan G Factor", 1},
        {"Anisotropy Emission Scan", 4},
        {"Temperature Scan", 8},
        {"Time Resolved Anisotropy Fit Plots", 7},
        {"Multiple Scans", -1},
        {"time scan", -1}, // case-sensitive
        {"", -1},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TMeasurement::PlotKindFromTypeName(name), kind);
    }
}

TEST(PlotKind, ContainerTakesFirstScanFitSetOrStoredKind)
{
    TMeasContainer generic("c", 1500, "Multiple Scans");
    EXPECT_EQ(generic.GetPlotKind(), -1); // no scans, stored kind 0

    // The container's own type name stays "Multiple Scans"; the 3 comes from the scan just added,
    // whose name "Kinetic Scan" has that kind.
    generic.AddScan(TTestScan::make("a", 0, 1, {1, 2}, "Kinetic Scan"));
    EXPECT_EQ(generic.GetPlotKind(), 3);

    TMeasContainer decays("d", 1500, "Time Scan");
    auto decay = TTestScan::make("decay", 0, 1, {1}, "Time Scan");
    decay->setFamily(vexa::ScanFamily::TimeScan);
    // The family is set before the move, because afterwards the container owns the scan and the
    // local pointer is null.
    decays.AddScan(std::move(decay));
    EXPECT_EQ(decays.GetPlotKind(), 2);

    auto fit = TTestScan::make("fit", 0, 1, {1}, "Exponential Fit Time Scan");
    fit->setFamily(vexa::ScanFamily::FitCurve);
    decays.AddScan(std::move(fit));
    auto residuals = TTestScan::make("res", 0, 1, {1}, "Weighted Residuals Time Scan");
    residuals->setFamily(vexa::ScanFamily::FitResiduals);
    decays.AddScan(std::move(residuals));
    EXPECT_TRUE(decays.HasFitSet());
    // The decay is still the first scan and gave 2 above, so the 5 shows that a complete fit set
    // outranks the first scan. It is the kind of the fit curve's name, not the 9 of the residuals.
    EXPECT_EQ(decays.GetPlotKind(), 5);
}

TEST(Description, IllegalCharactersAreStrippedWithOneMessage)
{
    struct Case {
        std::string in;
        std::string stored;
        bool message;
    };
    // The second row holds seven illegal characters and nothing else: the label ends up empty, and
    // there is still one message, not seven. Tabs and Latin-1 bytes such as 0xB5 are legal and
    // must pass through silently.
    const std::vector<Case> cases = {
        {"run/1|a", "run1a", true},
        {"\"*/<>\\|", "", true},
        {"plain \xB5s\ttext", "plain \xB5s\ttext", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        TTestScan scan("", TTestScan::kCode, "");
        scan.SetDescription(c.in);
        EXPECT_EQ(scan.GetDescription(), c.stored);
        ASSERT_EQ(ui.messages().size(), c.message ? 1u : 0u);
        if (c.message) {
            // Labels are single-byte Latin-1 text, so the expected message is widened with
            // fromLatin1; decoding it as UTF-8 would damage a byte such as 0xB5.
            EXPECT_EQ(ui.messages()[0].text,
                      QString::fromLatin1("Illegal characters stripped from Description Label\n\r"
                                          "Description Label is now   '" +
                                          c.stored + "'"));
            EXPECT_EQ(ui.messages()[0].caption, "Description Label");
            EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Information);
        }
    }
}

TEST(Description, AppendAddsBlankAndTextOnlyOnce)
{
    ScriptedUi ui;
    TTestScan scan("Decay VV", TTestScan::kCode, "");
    // "VV" is already in the label, so nothing is added, not even the blank. "Fit" is new and is
    // joined with one blank.
    scan.AppendToDescription("VV");
    EXPECT_EQ(scan.GetDescription(), "Decay VV");
    scan.AppendToDescription("Fit");
    EXPECT_EQ(scan.GetDescription(), "Decay VV Fit");
}

TEST(Measurement, ConstructionTakesTypeAndDefaultTitlesOfItsPlotKind)
{
    ScriptedUi ui;
    {
        // This scan is built before a provider of default titles exists, so its titles stay empty
        // instead of the constructor failing.
        TTestScan bare("s", TTestScan::kCode, "Time Scan");
        EXPECT_EQ(bare.GetXTitle(), "");
    }
    // The object is not passed to anything: being alive is what makes it the source of default
    // titles for the scans built after it.
    FakeAxisDefaults defaults;
    TTestScan scan("s", TTestScan::kCode, "Time Scan");
    // The stored type string carries the prefix "QAZ " in front of the name given to the
    // constructor, and GetTypeName returns it without that prefix.
    EXPECT_EQ(scan.GetTypeString(), "QAZ Time Scan");
    EXPECT_EQ(scan.GetTypeName(), "Time Scan");
    EXPECT_EQ(scan.GetTypeCode(), TTestScan::kCode);
    EXPECT_EQ(scan.GetXTitle(), "X2");
    EXPECT_EQ(scan.GetYTitle(), "Y2");
    EXPECT_EQ(scan.GetStoredPlotKind(), 2);

    TMeasContainer container("c", 1000, "Multiple Scans"); // plot kind 0: no titles asked
    EXPECT_EQ(container.GetXTitle(), "");
    EXPECT_EQ(container.GetYMax(), 100.0f);
    // One call in total: the bare scan came too early to ask, and the container has no plot kind
    // to ask for.
    EXPECT_EQ(defaults.calls, 1);

    scan.SetAxisTitles("Time", "", "Counts");
    EXPECT_EQ(scan.GetXTitle(), "Time");
    EXPECT_EQ(scan.GetXUnit(), "");
    EXPECT_EQ(scan.GetYTitle(), "Counts");
}

TEST(Measurement, AssignCopiesFieldsAndDataButNotPlotKind)
{
    ScriptedUi ui;
    auto source = TTestScan::make("src", 10, 0.5f, {1, 2, 3});
    source->SetHeaderSize(77);
    source->SetComment("note");
    source->SetXUnit("ns");
    source->setFamily(vexa::ScanFamily::FitCurve);
    TMeasContainer owner("o", 1500, "Multiple Scans");
    source->SetContainer(&owner);

    // Built with plot kind 8 and a different code, so that each value taken over from the source
    // can be told from one that was kept.
    TScan plain("", 0, "", 8);
    plain.Assign(*source);
    EXPECT_EQ(plain.GetDescription(), "src");
    EXPECT_EQ(plain.GetTypeString(), "QAZ Time Scan");
    EXPECT_EQ(plain.GetTypeCode(), TTestScan::kCode);
    EXPECT_EQ(plain.GetHeaderSize(), 77);
    EXPECT_EQ(plain.GetComment(), "note");
    EXPECT_EQ(plain.GetXUnit(), "ns");
    EXPECT_EQ(plain.GetStep(), 0.5f);
    EXPECT_EQ(plain.GetPointCount(), 3);
    EXPECT_EQ(plain.GetContainer(), &owner);
    // The type string now names a time scan, whose kind is 2, but the 8 from construction survives
    // the assignment.
    EXPECT_EQ(plain.GetStoredPlotKind(), 8);
    EXPECT_EQ(plain.Data(), source->Data());
    // Equal values at a different address: the points are copied deeply, so editing one scan
    // leaves the other unchanged.
    EXPECT_NE(plain.Data().data(), source->Data().data());

    // CopyScan keeps the class and its own fields.
    std::unique_ptr<TMeasurement> copy = CopyScan(*source);
    auto* typed = dynamic_cast<TTestScan*>(copy.get());
    ASSERT_NE(typed, nullptr);
    // Family belongs to the derived class. Copying into a plain TScan, as above, has no place for
    // it, which is why CopyScan has to create an object of the source's own class.
    EXPECT_EQ(typed->Family(), vexa::ScanFamily::FitCurve);
    EXPECT_EQ(typed->Data(), source->Data());
}

TEST(Measurement, EveryRegisteredScanClassCopiesAsItself)
{
    // Holds for the classes that join the table later as well: a class that
    // forgets NewInstance would be copied as its parent and lose fields.
    ScriptedUi ui;
    for (int32_t code : vexa::MeasurementClasses::scanCodes()) {
        SCOPED_TRACE(code);
        std::unique_ptr<TMeasurement> made = vexa::MeasurementClasses::scanClass(code)->create();
        std::unique_ptr<TMeasurement> copy = CopyScan(*made);
        // typeid on the dereferenced pointers compares the dynamic classes; comparing the type
        // codes alone would miss a parent-class copy that had merely been assigned the code.
        EXPECT_EQ(typeid(*copy), typeid(*made));
        EXPECT_EQ(copy->GetTypeCode(), code);
    }
}
