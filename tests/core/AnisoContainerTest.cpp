// Anisotropy containers: G factors and anisotropies against values worked
// by hand, zero divisors, missing and incompatible scans.
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "core/TAnisoContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace vexa::test;

namespace {

// An excitation or emission scan over 300 nm, 301 nm, ... (version 200:
// its corrected data are its data), with the polarisers in.
std::unique_ptr<TExEmSpectralScan> spectrum(const std::string& name, const std::string& typeName,
                                            std::vector<float> data, float start = 300)
{
    auto s = std::make_unique<TExEmSpectralScan>(name, 200, typeName);
    // The stop follows from the number of values: three values from 300 end at 302 with step 1.
    // The size must be read here, before data is moved into the scan below.
    s->SetScanParameters(start, start + static_cast<float>(data.size() - 1), 1, 0.1f, 1);
    // Both polariser flags are set so that a test can see them cleared in the calculated
    // anisotropy.
    s->SetPolariserIn(true);
    s->SetFixedPolIn(true);
    s->Data() = std::move(data);
    return s;
}

// The degree sign and the C are separate literals because C is a hex digit and would otherwise be
// taken into the escape.
std::unique_ptr<TTimeScan> decayScan(const std::string& typeName, std::vector<float> data,
                                     float temperature = 20, const std::string& unit = "\xB0" "C")
{
    // The scan is named after the first two letters of its type, so "VV Time Scan" is called "VV"
    // in the compatibility messages.
    auto s = std::make_unique<TTimeScan>(typeName.substr(0, 2), 5000, typeName);
    // Channels are 0.5 apart from 0, so channel 2 lies at 1.0. As in spectrum, the size is used
    // before the data are moved away.
    s->SetTimeAxis(static_cast<int32_t>(data.size()), 1, 0.5f, 1, 0);
    s->SetTemperature(unit, temperature);
    s->SetAcqTime(10);
    s->Data() = std::move(data);
    return s;
}

// A size mismatch ends only this helper, before the loop can read past the shorter array; the
// calling test carries on.
void expectValues(const TScan& scan, const std::vector<float>& expected)
{
    ASSERT_EQ(scan.Data().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(scan.Data()[i], expected[i]) << i;
}

// Exactly one message is required, so a second one shown for the same failure breaks the test. The
// size check also guards the access to the first element.
void expectOneError(const ScriptedUi& ui, const std::string& text, const char* caption = "Error")
{
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.toStdString(), text);
    EXPECT_EQ(ui.messages()[0].caption.toStdString(), caption);
}

// The text is compared character by character, including the space before the line break.
const std::string kZeroVVAndVH =
    "Anisotropy curve cannot be produced as VV and VH \ndata value is zero at one wavelength";

} // namespace

// Each row gives its VV and VH data, one G and either the expected curve or nullopt, which stands
// for a refused calculation. In the first row a is 3, 6 and 1.5, so r is 2/5, 5/8 and 0.5/3.5. The
// refusals share one message though their causes differ: 0 + 0, -2 + 2 x 1, and 2e38 x 10, which
// exceeds the float32 maximum of about 3.4e38.
TEST(AnisoSpectrum, OneGFactorGivesWorkedValues)
{
    struct Case {
        const char* name;
        std::vector<float> vv, vh;
        float g;
        std::optional<std::vector<float>> r;
        bool exact = false; // to the last bit
    } cases[] = {
        // a = G VV; r = (a - VH) / (a + 2 VH)
        {"worked", {2, 4, 1}, {1, 1, 1}, 1.5f, std::vector<float>{0.4f, 0.625f, 0.5f / 3.5f}},
        // Only a is rounded to float32: 0.10000002384 / 3.10000002384, not
        // the quotient of the rounded float32 sums (0.0322580747).
        {"rounded once", {1}, {1}, 1.1f, std::vector<float>{0.032258071f}, true},
        {"negative r is kept", {0, 1}, {1, 1}, 1, std::vector<float>{-0.5f, 0}},
        {"VV and VH zero", {2, 0}, {1, 0}, 1, std::nullopt},
        {"divisor zero by sign", {-2}, {1}, 1, std::nullopt},
        {"G x VV beyond float32", {2e38f}, {1}, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        // Messages are answered automatically, so a refused row runs on and its message can be
        // read afterwards.
        ui.setAutoAnswerMessages(true);
        TAnisoExContainer set("set", 1100, "Anisotropy Excitation Measurement");
        set.AddScan(spectrum("VVex", "VV Excitation Scan", c.vv));
        set.AddScan(spectrum("VHex", "VH Excitation Scan", c.vh));
        const std::unique_ptr<TScan> r = set.CalcAnisotropy(c.g);
        // One bad point refuses the whole curve: the row with VV {2, 0} has a good first point and
        // still returns null.
        if (!c.r) {
            EXPECT_EQ(r, nullptr);
            expectOneError(ui, kZeroVVAndVH);
            continue;
        }
        ASSERT_NE(r, nullptr);
        expectValues(*r, *c.r);
        // expectValues allows a few units in the last place, which would hide the second rounding
        // this row is about, so the vectors are also compared exactly.
        if (c.exact) {
            EXPECT_EQ(r->Data(), *c.r);
        }
        EXPECT_TRUE(ui.messages().empty());
        // The name is the first four characters of the VV scan's name followed by "Aniso";
        // "VVfirst" further down therefore gives "VVfiAniso".
        EXPECT_EQ(r->GetDescription(), "VVexAniso");
        // The type name is "Anisotropy " plus the VV type name from its first capital E, here
        // "Excitation Scan".
        EXPECT_EQ(r->GetTypeName(), "Anisotropy Excitation Scan");
        EXPECT_EQ(r->GetYTitle(), "Anisotropy");
        // The cast to a reference throws if the result is of another class, so the test also fixes
        // the class of the result.
        const auto& s = dynamic_cast<const TExEmSpectralScan&>(*r);
        EXPECT_FALSE(s.GetPolariserIn());
        EXPECT_FALSE(s.GetFixedPolIn());
        EXPECT_EQ(set.ScanCount(), 2); // the result is the caller's
    }
}

// A calculation that cannot start returns null and shows one error box. A missing scan is reported
// under the plain "Error" caption, while two scans that do not fit together are named, VV first,
// under "Data Compatibility Error".
TEST(AnisoSpectrum, MissingOrIncompatibleScans)
{
    struct Case {
        const char* name;
        // A function pointer builds the scans when the row runs, because an initialiser list
        // copies its elements and unique_ptr cannot be copied. The lambdas must stay without
        // captures to convert to it.
        std::vector<std::unique_ptr<TExEmSpectralScan>> (*scans)();
        std::string message;
        const char* caption;
    } cases[] = {
        {"no VH",
         [] {
             std::vector<std::unique_ptr<TExEmSpectralScan>> v;
             v.push_back(spectrum("a", "VV Excitation Scan", {1, 2}));
             return v;
         },
         "Anisotropy curve calculation\nrequires VV and VH measurements", "Error"},
        {"different stops",
         [] {
             std::vector<std::unique_ptr<TExEmSpectralScan>> v;
             v.push_back(spectrum("a", "VV Excitation Scan", {1, 2}));
             v.push_back(spectrum("b", "VH Excitation Scan", {1, 2, 3}));
             return v;
         },
         "between 'a' and 'b',\nbecause the data Sets have different ranges.", "Data Compatibility Error"},
        {"different steps",
         [] {
             std::vector<std::unique_ptr<TExEmSpectralScan>> v;
             v.push_back(spectrum("a", "VV Excitation Scan", {1, 2}));
             v.push_back(spectrum("b", "VH Excitation Scan", {1, 2}));
             // Start, stop and length remain equal to those of 'a', so the step alone sets the two
             // apart.
             v.back()->SetStep(2);
             return v;
         },
         "between 'a' and 'b',\nbecause the step sizes differ.", "Data Compatibility Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        TAnisoExContainer set("set", 1100, "Anisotropy Excitation Measurement");
        // The temporary vector lives until the loop ends, so its scans can be moved into the
        // container.
        for (auto& s : c.scans())
            set.AddScan(std::move(s));
        EXPECT_EQ(set.CalcAnisotropy(1), nullptr);
        expectOneError(ui, c.message, c.caption);
        EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Error);
    }
}

// Scans are found by how their type name begins, not by their own name, and the first match in the
// order of adding wins.
TEST(AnisoSpectrum, FirstMatchingScanAndTypeNameWithoutE)
{
    ScriptedUi ui;
    TAnisoExContainer set("set", 1100, "Anisotropy Excitation Measurement");
    // The type name begins with VV and the scan comes first, yet it is passed over because it is
    // not a TExEmSpectralScan.
    set.AddScan(std::make_unique<TSpectralScan>("plain", 100, "VV plain")); // not a polarised scan
    set.AddScan(spectrum("VVfirst", "VVpol", {2}));
    set.AddScan(spectrum("VVsecond", "VV Excitation Scan", {4}));
    set.AddScan(spectrum("VH", "VH Excitation Scan", {1}));
    EXPECT_EQ(set.FindPolarisedScan("VV")->GetDescription(), "VVfirst");
    const std::unique_ptr<TScan> r = set.CalcAnisotropy(1);
    ASSERT_NE(r, nullptr);
    // 0.25 is (2 - 1) / (2 + 2) from the first VV scan; the second would give (4 - 1) / (4 + 2) =
    // 0.5.
    expectValues(*r, {0.25f});
    // "VVpol" has no capital E, so nothing follows the word "Anisotropy".
    EXPECT_EQ(r->GetTypeName(), "Anisotropy");
    EXPECT_EQ(r->GetDescription(), "VVfiAniso");
}

// Follows the emission path in two steps: a G-factor curve from HV and HH, then an anisotropy that
// takes its G point by point from a scan. The scans are added with HV and HH first, so the result
// cannot rest on VV and VH leading the set.
TEST(AnisoSpectrum, GFactorCurveAndItsAnisotropy)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TAnisoEmContainer set("set", 1200, "Anisotropy Emission Measurement");
    set.AddScan(spectrum("HVem", "HV Emission Scan", {2, 0, 4}));
    set.AddScan(spectrum("HHem", "HH Emission Scan", {1, 5, 2}));
    set.AddScan(spectrum("VVem", "VV Emission Scan", {2, 2, 2}));
    set.AddScan(spectrum("VHem", "VH Emission Scan", {1, 1, 1}));

    // G = HH / HV, 0 where HV is 0, without a message.
    const std::unique_ptr<TScan> g = set.CalcGFactorCurve();
    ASSERT_NE(g, nullptr);
    // The points are 1/2, 5/0 and 2/4; the middle one becomes 0 and does not refuse the curve.
    expectValues(*g, {0.5f, 0, 0.5f});
    // The type name is that of HV from its capital E with " G Factor" added, and the name is the
    // first four characters of HV's name with "G Factor" added.
    EXPECT_EQ(g->GetTypeName(), "Emission Scan G Factor");
    EXPECT_EQ(g->GetDescription(), "HVemG Factor");
    EXPECT_TRUE(ui.messages().empty());

    // a = G(i) VV(i): 2, 4, 1 with G 1, 2, 0.5.
    auto gScan = spectrum("G", "Emission Scan G Factor", {1, 2, 0.5f});
    // The G-factor scan is only lent to the call: it is not in the set, and the test keeps owning
    // it.
    const std::unique_ptr<TScan> r = set.CalcAnisotropy(gScan.get());
    ASSERT_NE(r, nullptr);
    // With VH at 1 the points are (2 - 1)/4, (4 - 1)/6 and (1 - 1)/3.
    expectValues(*r, {0.25f, 0.5f, 0});
    EXPECT_EQ(r->GetTypeName(), "Anisotropy Emission Scan");

    // The one-G form stays available on emission sets.
    expectValues(*set.CalcAnisotropy(1.0f), {0.25f, 0.25f, 0.25f});

    // The rows hold plain pointers released from their unique_ptr, so each row owns its scan until
    // the delete at the end of the loop. G2 begins at 400 where VV begins at 300; G3 makes a = -1
    // x 2 = -2, which cancels 2 VH = 2 at the first point.
    struct Case {
        const char* name;
        const TScan* g;
        std::string message;
    } failures[] = {
        {"no G-factor scan", nullptr, "Anisotropy curve calculation requires\nVV,VH and G Factor measurements"},
        {"G-factor scan of another range", spectrum("G2", "G", {1, 1, 1}, 400).release(),
         "between 'VVem' and 'G2',\nbecause the data Sets have different ranges."},
        {"G-factor scan making a zero divisor", spectrum("G3", "G", {-1, 1, 1}).release(), kZeroVVAndVH},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        // Earlier messages are dropped so that expectOneError counts only those of this row.
        ui.clear();
        ui.setAutoAnswerMessages(true);
        EXPECT_EQ(set.CalcAnisotropy(c.g), nullptr);
        // The caption is worked out from the text: the compatibility message begins with
        // "between", the other two with a capital A. A new row whose message begins with a small b
        // would be expected under the compatibility caption.
        expectOneError(ui, c.message, c.g && c.message[0] == 'b' ? "Data Compatibility Error" : "Error");
        // This is reached even after a failed check, because the ASSERT in expectOneError leaves
        // only that helper. Deleting the null of the first row does nothing.
        delete c.g;
    }
}

TEST(AnisoSpectrum, GFactorCurveNeedsHVAndHH)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TAnisoEmContainer set("set", 1200, "Anisotropy Emission Measurement");
    set.AddScan(spectrum("HV", "HV Emission Scan", {1}));
    EXPECT_EQ(set.CalcGFactorCurve(), nullptr);
    expectOneError(ui, "G factor curve calculation requires \nHV and HH measurements");

    ui.clear();
    ui.setAutoAnswerMessages(true);
    TAnisoEmContainer large("large", 1200, "Anisotropy Emission Measurement");
    // 3e38 / 0.001 is about 3e41, beyond float32, and refuses the whole curve. A HV of exactly 0
    // is treated differently and gives a point of 0, as the curve test above shows.
    large.AddScan(spectrum("HV", "HV Emission Scan", {0.001f}));
    large.AddScan(spectrum("HH", "HH Emission Scan", {3e38f}));
    EXPECT_EQ(large.CalcGFactorCurve(), nullptr);
    expectOneError(ui, "G factor curve cannot be produced as a HV data value is zero");
}

// For decays G is a single number, the sum of HH over the sum of HV, here 12 / 6 = 2. An HV sum of
// zero falls back to G = 1 with a message.
TEST(AnisoDecay, GFactorFromDecaysAndFromSums)
{
    struct Case {
        const char* name;
        std::vector<float> hv, hh;
        float g;
        const char* message;
    } cases[] = {
        {"sums 6 and 12", {1, 2, 3}, {3, 3, 6}, 2, nullptr},
        {"HV all zero", {0, 0, 0}, {3, 3, 6}, 1, "G factor cannot be produced as HV data values are all zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        TAnisoTimeContainer set("set", 1510, "Anisotropy Time Scan");
        // G starts at 7, a value no row expects, so the second check below proves that the new G
        // was stored as well as returned.
        set.SetGFactor(7);
        set.AddScan(decayScan("HV Time Scan", c.hv));
        set.AddScan(decayScan("HH Time Scan", c.hh));
        EXPECT_EQ(set.CalcGFactor(), c.g);
        EXPECT_EQ(set.GetGFactor(), c.g);
        if (c.message)
            expectOneError(ui, c.message);
        else
            EXPECT_TRUE(ui.messages().empty());
    }

    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TAnisoTimeContainer set("set", 1510, "Anisotropy Time Scan");
    set.SetGFactor(7);
    set.AddScan(decayScan("HV Time Scan", {1}));
    EXPECT_EQ(set.CalcGFactor(), 7); // no HH: the stored G stays
    expectOneError(ui, "G factor calculation requires both HV and HH measurements");

    ui.clear();
    ui.setAutoAnswerMessages(true);
    // The HV sum comes first and is the divisor, so 4 and 2 give 0.5 and not 2.
    EXPECT_EQ(set.SetGFactorFromSums(4, 2), 0.5f);
    EXPECT_TRUE(ui.messages().empty());
    // A zero sum stores 1 in place of the earlier 0.5 and shows a message of its own, worded for a
    // single datum.
    EXPECT_EQ(set.SetGFactorFromSums(0, 2), 1);
    EXPECT_EQ(set.GetGFactor(), 1);
    expectOneError(ui, "G factor cannot be produced as HV datum is zero");
}

TEST(AnisoDecay, AnisotropyAndVarianceWorkedByHand)
{
    // No automatic answer is set because this calculation is expected to show no message.
    ScriptedUi ui;
    TAnisoTimeContainer set("set", 1510, "Anisotropy Time Scan");
    // G = 2. N = G v - h, D = G v + 2 h, r = N / D,
    // variance = r^2 ((G^2 v + h) / N^2 + (G^2 v + 4 h) / D^2).
    //   v=1, h=1: N 1, D 4, r 0.25, var 0.0625 (5 + 0.5)
    //   v=0, h=0: D 0 gives r 1 and both terms 0
    //   v=3, h=0: N 6, D 6, r 1, var 12/36 + 12/36
    //   v=1, h=5: N -3, D 12, r -0.25, var 0.0625 (9/9 + 24/144)
    //   v=2, h=-1.5: N 5.5, D 1, r 5.5 held at 1.05, var 1.1025 (6.5/30.25 + 2/1)
    //   v=-1, h=1: N -3, D 0 gives r 1 and the second term 0: var -3/9
    //   v=-1, h=3: N -5, D 4, r -1.25 held at -0.65, var 0.4225 (-1/25 + 8/16)
    set.AddScan(decayScan("VV Time Scan", {1, 0, 3, 1, 2, -1, -1}, 20));
    // The temperatures 20 and 22 differ so that the mean of 21, checked below, cannot be either
    // scan's own value.
    set.AddScan(decayScan("VH Time Scan", {1, 0, 0, 5, -1.5f, 1, 3}, 22));
    const std::unique_ptr<TTimeAnisoScan> r = set.CalcAnisotropy(2);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(ui.messages().empty());
    // r is held between -0.65 and 1.05. A divisor of zero gives 1, which is why channels 1 and 5
    // read 1 without an error.
    expectValues(*r, {0.25f, 1, 1, -0.25f, 1.05f, 1, -0.65f});
    // The variance uses r after it has been held: channel 4 has 1.05 squared, 1.1025, and not 5.5
    // squared. It can be negative, as in channel 5, where VV is negative.
    const std::vector<float> variances{0.0625f * 5.5f,
                                       0,
                                       2.0f / 3.0f,
                                       0.0625f * (1 + 1.0f / 6.0f),
                                       1.1025f * (6.5f / 30.25f + 2),
                                       -3.0f / 9,
                                       0.4225f * (-1.0f / 25 + 0.5f)};
    ASSERT_EQ(r->SecondData().size(), variances.size());
    // The tolerance is relative for variances above 1 and stays at 1e-5 below that, so the zero
    // and the negative one do not shrink it to nothing.
    for (size_t i = 0; i < variances.size(); ++i)
        EXPECT_NEAR(r->SecondData()[i], variances[i], 1e-5f * std::max(1.0f, variances[i])) << i;
    EXPECT_EQ(r->GetTypeCode(), 5100);
    EXPECT_EQ(r->GetTypeName(), "Anisotropy Time Scan");
    EXPECT_EQ(r->GetDescription(), "Aniso");
    EXPECT_EQ(r->GetYTitle(), "Anisotropy");
    EXPECT_EQ(r->GetStatistics(), 2);
    EXPECT_EQ(r->GetGFactor(), 2);
    EXPECT_EQ(set.GetGFactor(), 2);
    // The acquisition times of VV and VH, 10 each, are added.
    EXPECT_EQ(r->GetAcqTime(), 20);
    EXPECT_EQ(r->GetTemperature(), 21);
    EXPECT_EQ(r->GetTemperatureUnit(), "\xB0" "C");
}

// Each failure returns null with one message, yet the G passed in is stored in the set even then,
// including the 0 of the first row.
TEST(AnisoDecay, AnisotropyFailures)
{
    struct Case {
        const char* name;
        std::unique_ptr<TTimeScan> vv, vh;
        float g;
        std::string message;
    };
    // In the overflow row the first channel is good and the second has N = 1e30, whose square of
    // 1e60 does not fit float32; the message counts channels from 0 and so names index 1. Zero
    // counts in all channels are refused as a whole, while a single empty channel between others
    // is not.
    Case cases[] = {
        {"G zero", decayScan("VV Time Scan", {1}), decayScan("VH Time Scan", {1}), 0,
         "Anisotropy curve calculation requires\nVV,VH and G Factor measurements"},
        {"no VH", decayScan("VV Time Scan", {1}), nullptr, 1,
         "Anisotropy curve calculation requires\nVV,VH and G Factor measurements"},
        {"other lengths", decayScan("VV Time Scan", {1, 1}), decayScan("VH Time Scan", {1}), 1,
         "between 'VV' and 'VH',\nbecause the data Sets have different ranges."},
        {"N squared beyond float32", decayScan("VV Time Scan", {1, 1e30f}), decayScan("VH Time Scan", {1, 0}), 1,
         "G factor cannot be produced\nV-V and V-H data are both zero at index 1"},
        {"no counts", decayScan("VV Time Scan", {0, 0}), decayScan("VH Time Scan", {0, 0}), 1,
         "Anisotropy curve cannot be produced as VV and VH hold no counts"},
    };
    // The row is taken by non-const reference because its scans are moved into the set; each row
    // can be run only once.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        TAnisoTimeContainer set("set", 1510, "Anisotropy Time Scan");
        set.AddScan(std::move(c.vv));
        // A null VH is not added, which makes the set lack that scan.
        if (c.vh)
            set.AddScan(std::move(c.vh));
        EXPECT_EQ(set.CalcAnisotropy(c.g), nullptr);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), c.message);
        EXPECT_EQ(set.GetGFactor(), c.g);
    }

    // Temperatures in different units: the decay keeps VV's.
    ScriptedUi ui;
    TAnisoTimeContainer set("set", 1510, "Anisotropy Time Scan");
    set.AddScan(decayScan("VV Time Scan", {1}, 293, "K"));
    // This scan has the default unit, so no mean of 293 K and 20 degrees Celsius is formed.
    set.AddScan(decayScan("VH Time Scan", {1}, 20));
    const auto r = set.CalcAnisotropy(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetTemperature(), 293);
    EXPECT_EQ(r->GetTemperatureUnit(), "K");
}

// Before the rise and after the counts end there is no anisotropy: the
// decay holds the channels from the first to the last with counts, on their
// times, and a channel between them without counts keeps its place.
TEST(AnisoDecay, ChannelsWithoutCountsBeforeAndAfterAreLeftOut)
{
    ScriptedUi ui;
    TAnisoTimeContainer set("set", 1510, "Anisotropy Time Scan");
    // Counts run from channel 2 to channel 4 in both scans. The empty channel 3 stays as a point
    // with r = 1, so the points after it do not slide to earlier times.
    set.AddScan(decayScan("VV Time Scan", {0, 0, 1, 0, 1, 0, 0}));
    set.AddScan(decayScan("VH Time Scan", {0, 0, 1, 0, 5, 0, 0}));
    const std::unique_ptr<TTimeAnisoScan> r = set.CalcAnisotropy(2);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(ui.messages().empty());
    expectValues(*r, {0.25f, 1, -0.25f});
    // Seven channels shrink to three, and the variances are cut together with the values so that
    // the two arrays stay aligned.
    EXPECT_EQ(r->GetPointCount(), 3);
    EXPECT_EQ(r->SecondData().size(), 3u);
    EXPECT_NEAR(r->SecondData()[2], 0.0625f * (1 + 1.0f / 6.0f), 1e-6f);
    // The kept channels hold their original times: 2 x 0.5 = 1.0 and 4 x 0.5 = 2.0.
    EXPECT_FLOAT_EQ(r->GetXMin(), 1.0f);
    EXPECT_FLOAT_EQ(r->GetXMax(), 2.0f);
}

TEST(AnisoDecay, DivideOrDefault)
{
    float r = -1;
    EXPECT_TRUE(DivideOrDefault(r, 9, 4, 2));
    EXPECT_EQ(r, 0.5f);
    EXPECT_FALSE(DivideOrDefault(r, 9, 0, 2));
    EXPECT_EQ(r, 9);
}
