// The processing workflows without their dialogs: worked examples on small
// scans whose results are counted by hand.
#include "ScriptedUi.h"

#include "analysis/AnisotropyProcessing.h"
#include "analysis/DataSlicing.h"
#include "analysis/PeakSearch.h"
#include "analysis/ScanCombine.h"
#include "analysis/ScanEditing.h"
#include "analysis/ScanTransforms.h"
#include "analysis/SpectralCorrection.h"
#include "core/TAnisoContainer.h"
#include "core/TCorrFiles.h"
#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vexa;

namespace {

// Builds a scan whose grid follows from the data: point i lies at start + i * step, so 10 values
// from 0 in steps of 1 end at 9. The data must hold at least one value, because size() - 1 is
// unsigned and would wrap.
template <class T = TExEmSpectralScan>
std::unique_ptr<T> makeScan(const std::string& name, float start, float step,
                            std::vector<float> data, const std::string& type = "")
{
    const bool decay = std::is_base_of_v<TTimeScan, T>;
    // The class decides the type code and the default type name. An explicit type replaces the
    // name alone, so a decay named "Instrument Response Time Scan" still has code 5000.
    auto s = std::make_unique<T>(name, decay ? 5000 : 200,
                                 type.empty() ? (decay ? "Time Scan" : "Emission Scan") : type);
    s->SetRange(start, start + step * static_cast<float>(data.size() - 1), step);
    s->Data() = data;
    s->UpdateYRange();
    return s;
}

// Takes ownership of the scans and builds a plain container, with code 1000 for spectral data and
// 1500 for lifetime data. The x range is updated once the scans are in. An empty list is accepted,
// and scans can be added later.
std::unique_ptr<TMeasContainer> container(const std::string& name, bool spectral,
                                          std::vector<std::unique_ptr<TScan>> scans)
{
    auto c = std::make_unique<TMeasContainer>(name, spectral ? 1000 : 1500, "Multiple Scans");
    for (auto& s : scans)
        c->AddScan(std::move(s));
    c->UpdateXRange();
    return c;
}

// Collects move-only scans into a vector. An initializer list would have to copy the pointers,
// which unique_ptr forbids, so the fold moves them in one by one in argument order and converts
// each to the base type.
template <class... S>
std::vector<std::unique_ptr<TScan>> scans(S... s)
{
    std::vector<std::unique_ptr<TScan>> v;
    (v.push_back(std::move(s)), ...);
    return v;
}

// The reference points into r, so it is good for as long as r lives: a temporary result may be
// read within one expression, otherwise it needs a local. at() throws when the scan is absent,
// while the cast is unchecked and relies on the result being a TScan.
const TScan& resultScan(const ProcessingResult& r, size_t i = 0)
{
    return static_cast<const TScan&>(*r.scans.at(i));
}

// Copies the data out so that whole vectors can be compared. The comparison is exact, which is why
// the expected values are ones a float holds without rounding, such as 2.5 or 0.25.
std::vector<float> values(const TScan& s)
{
    return s.Data().toVector();
}

// Each value is `from` plus its index, so a value in a result shows which source point it came
// from.
std::vector<float> ramp(int n, float from = 0)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i)
        v.push_back(from + static_cast<float>(i));
    return v;
}

} // namespace

// --- two operands ----------------------------------------------------------

TEST(CombineScans, PairsByIndexAndStopsAtEitherEnd)
{
    struct Case {
        const char* what;
        float bStart;
        int bCount;
        std::vector<float> expected; // A = 10 x ones (0..9), B = 0, 1, 2, ...
    };
    // Points of A that B does not reach keep their value. In the second case B stands at 3, 4, 5
    // with values 0, 1, 2, so A becomes 10, 9, 8 there and stays 10 elsewhere. In the third, B's
    // index 2 at 0.5 pairs with A's point 0, giving 10 - 2 = 8.
    const Case cases[] = {
        {"same grid", 0, 10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"shorter operand", 3, 3, {10, 10, 10, 10, 9, 8, 10, 10, 10, 10}},
        // B -1.5 .. 7.5: j0 = 2, i1 = 8, but B ends at j = 9, so k <= 7.
        {"half-step offset", -1.5f, 10, {8, 7, 6, 5, 4, 3, 2, 1, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = makeScan("A", 0, 1, std::vector<float>(10, 10));
        auto b = makeScan("B", c.bStart, 1, ramp(c.bCount));
        // The result is written into the first operand, hence fresh scans for every case. The
        // operand's extent must not change A's grid, whether it is shorter or starts earlier.
        CombineScans(*a, *b, CombineOp::Subtract);
        EXPECT_EQ(values(*a), c.expected);
        EXPECT_EQ(a->GetPointCount(), 10);
    }
}

TEST(CombineScans, DivisionByZeroGivesOneBetweenDecaysAndRefusesSpectra)
{
    // The scripted UI answers messages itself and keeps their text and caption in the order they
    // came, so a test can read afterwards what the user would have been told.
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    auto decays = container("D", false, scans(makeScan<TTimeScan>("A", 0, 1, {4, 6, 8})));
    auto divisor = makeScan<TTimeScan>("B", 0, 1, {2, 0, 4});
    auto r = CombineContainer({decays.get(), divisor.get(), CombineOp::Divide, false});
    ASSERT_EQ(r.scans.size(), 1u);
    // 4 / 2 = 2 and 8 / 4 = 2, while the empty channel of the divisor gives 1 instead of an
    // infinity. Decays pass without a message.
    EXPECT_EQ(values(resultScan(r)), (std::vector<float>{2, 1, 2}));
    EXPECT_EQ(resultScan(r).GetDescription(), "A DIV B");
    EXPECT_TRUE(ui.messages().empty());

    auto spectra = container("S", true,
                             scans(makeScan("A", 0, 1, {4, 6, 8}), makeScan("C", 0, 1, {1, 1, 1})));
    auto zero = makeScan("Z", 0, 1, {2, 0, 4});
    r = CombineContainer({spectra.get(), zero.get(), CombineOp::Divide, false});
    EXPECT_TRUE(r.scans.empty());
    // Both source scans meet the zero in Z, and each is refused with a message of its own, so A
    // and C give two messages and no scans. The result still has its name.
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "'A': Floating point division by zero");
    EXPECT_EQ(ui.messages()[0].caption, "Error");
    EXPECT_EQ(r.name, "Result");
}

TEST(CombineScans, ResultNamesWithAndWithoutSourceNames)
{
    CombineNames names{"Src", "Ops", false, 1};
    EXPECT_EQ(NameResult("A", "B+C", CombineOp::Subtract, names), "A - B+C");
    // With file names appended, an operand that is itself an expression goes into brackets, so
    // that the name after it is not read as belonging to C alone. A plain operand such as B below
    // gets none.
    names.appendFileNames = true;
    EXPECT_EQ(NameResult("A", "B+C", CombineOp::Subtract, names), "A - (B+C) (Ops)");
    // The source's name appears once the source holds more than one scan. With a single scan, as
    // above, "(Src)" is left out.
    names.sourceScanCount = 2;
    EXPECT_EQ(NameResult("A/2", "B", CombineOp::Multiply, names), "(A/2) (Src) x B (Ops)");
}

TEST(CombineScans, RefusalsAreToldWithTheirCaptions)
{
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    auto spectra = container("S", true, scans(makeScan("A", 0, 1, ramp(5))));
    auto decay = makeScan<TTimeScan>("D", 0, 1, ramp(5));
    EXPECT_FALSE(CheckDataKinds(*decay, *spectra));
    auto lifetime = container("L", false, scans(makeScan<TTimeScan>("E", 0, 1, ramp(5))));
    EXPECT_FALSE(CheckDataKinds(*makeScan("P", 0, 1, ramp(5)), *lifetime));
    // The first pair overlaps (0 to 4 and 0 to 8) but has steps 1 and 2. The second has equal
    // steps but covers 0 to 4 and 10 to 14. Each pair thus fails for one reason only.
    EXPECT_FALSE(CheckCompatible(*makeScan("A", 0, 1, ramp(5)), *makeScan("B", 0, 2, ramp(5))));
    EXPECT_FALSE(CheckCompatible(*makeScan("A", 0, 1, ramp(5)), *makeScan("B", 10, 1, ramp(5))));
    auto r = CombineContainer({spectra.get(), lifetime.get(), CombineOp::Add, false});
    EXPECT_FALSE(r.ran);
    // Listed in the order of the calls above, because the messages are matched by position. Adding
    // a check above means adding its line at the same place here.
    const std::vector<std::pair<QString, QString>> expected = {
        {"Cannot combine lifetime data D\nwith spectral data in container S", "Error"},
        {"Cannot combine spectral data P\nwith lifetime data in container L", "Error"},
        {"between 'A' and 'B',\nbecause the step sizes differ.", "Data Compatibility Error"},
        {"between 'A' and 'B',\nbecause the data Sets do not overlap.", "Data Compatibility Error"},
        {"Cannot use a measurement container", "Error"},
    };
    // An assertion rather than an expectation, because the loop below indexes the messages by the
    // expected count.
    ASSERT_EQ(ui.messages().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ui.messages()[i].text, expected[i].first);
        EXPECT_EQ(ui.messages()[i].caption, expected[i].second);
    }
}

TEST(Normalise, ScalesToTheValueAndRefusesAZeroPeak)
{
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    auto src = container("S", true, scans(makeScan("A", 0, 1, {1, 4, 2}),
                                          makeScan("Z", 0, 1, {0, 0, 0})));
    // The value offered to the user is the peak found in the source, here A's 4.
    EXPECT_EQ(NormaliseValueText(*src), "4");
    auto r = NormaliseContainer(*src, 10);
    ASSERT_EQ(r.scans.size(), 1u);
    // The factor is 10 / 4 = 2.5, so 1, 4, 2 become 2.5, 10, 5. The flat scan Z has a peak of 0
    // and no factor, so it is left out with a message while A is still returned.
    EXPECT_EQ(values(resultScan(r)), (std::vector<float>{2.5f, 10, 5}));
    EXPECT_EQ(resultScan(r).GetDescription(), "A Normalised");
    EXPECT_TRUE(r.appendName);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "'Z': Floating point division by zero");
}

TEST(Append, JoinsOnTheSourceGridAndRefusesWhatItCannotJoin)
{
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    auto src = container("S", true, scans(makeScan("A", 300, 1, ramp(11, 100))));
    auto op = makeScan("B", 305, 1, ramp(11, 500)); // 305 .. 315
    // A covers 300 to 310 and B 305 to 315, so they share 305 to 310, and the join proposed is the
    // middle, 307.5. The measured overlap is then handed to AppendContainer, which checks the
    // typed join against it.
    const auto overlap = MeasureAppendOverlap(*op, *src);
    ASSERT_EQ(overlap.state, AppendOverlap::State::Overlap);
    EXPECT_EQ(overlap.rangeText, "305.00 to 310.00 nm");
    EXPECT_EQ(overlap.joinText, "307.50");

    auto r = AppendContainer({src.get(), op.get(), overlap, "307", false, false});
    ASSERT_EQ(r.scans.size(), 1u);
    const auto& a = resultScan(r);
    EXPECT_EQ(a.GetXMin(), 300);
    EXPECT_EQ(a.GetXMax(), 315);
    // The source is kept up to and including the join, 107 at 307 nm, and the operand takes over
    // from the next point, 503 at 308 nm. That gives 16 points from 300 to 315.
    EXPECT_EQ(values(a), (std::vector<float>{100, 101, 102, 103, 104, 105, 106, 107, 503, 504,
                                             505, 506, 507, 508, 509, 510}));
    EXPECT_EQ(a.GetDescription(), "A and B");

    // Matched amplitudes: the operand scaled by 107 / 502 at the join.
    r = AppendContainer({src.get(), op.get(), overlap, "307", true, false});
    EXPECT_FLOAT_EQ(resultScan(r).Data()[8], 503.0f * (107.0f / 502.0f));

    // 311 lies beyond the end of the overlap at 310, so nothing is run at all, unlike the case
    // below where one scan alone is refused.
    AppendInput outside{src.get(), op.get(), overlap, "311", false, false};
    EXPECT_FALSE(AppendContainer(outside).ran);
    EXPECT_EQ(ui.messages().back().text, "Append wavelength outwith overlap range");

    // A source scan ending before the join is refused, the others appended.
    auto two = container("T", true, scans(makeScan("A", 300, 1, ramp(11)),
                                          makeScan("Short", 300, 1, ramp(7))));
    r = AppendContainer({two.get(), op.get(), overlap, "307", false, false});
    EXPECT_EQ(r.scans.size(), 1u);
    EXPECT_EQ(ui.messages().back().text,
              "Cannot append 'B' to 'Short' as 'Short' ends before the append wavelength");

    // E covers 290 to 294 and starts before the source. The result is built on the source's grid
    // from its start onward, so an operand must begin later than that start.
    auto early = makeScan("E", 290, 1, ramp(5));
    EXPECT_EQ(MeasureAppendOverlap(*early, *src).state, AppendOverlap::State::NegativeOffset);
    EXPECT_EQ(ui.messages().back().text,
              "The scan \"E\" must have an positive offset to scan \"S\".");
}

TEST(Append, FillsAPointLeftEmptyByAFractionalOffset)
{
    auto a = makeScan("A", 0, 1, ramp(6));
    auto b = makeScan("B", 2.5f, 1, ramp(6, 50)); // 2.5 .. 7.5
    AppendScans(*a, *b, 3, false);
    // A to 3 and on to round(7.5) = 8 points: B's 4.5 .. 6.5 land on 4, 6
    // and 6 (halves to even), 7.5 outside; 5 and 7 take their neighbours.
    EXPECT_EQ(a->GetPointCount(), 8);
    // Point 6 holds 54 from B's 6.5, which replaces 53 from 5.5. Point 5 received nothing and
    // repeats 52 from point 4, and point 7 repeats 54 from point 6.
    EXPECT_EQ(values(*a), (std::vector<float>{0, 1, 2, 3, 52, 52, 54, 54}));
}

// --- extract, delete, insert -------------------------------------------------

TEST(ScanEditing, ExtractOfAMapBlockKeepsTheMapAxis)
{
    auto map = std::make_unique<TMapContainer>("M", 1300, "Emission Map");
    // Row i stands for 300 + 10 i, so the five rows fill the axis exactly.
    map->SetMapAxis(300, 340, 10);
    for (int i = 0; i < 5; ++i)
        map->AddScan(makeScan("R" + std::to_string(i), 0, 1, ramp(4)));
    // These pointers do not own the scans. They stay good only while the map lives, and their
    // order must match the flags in `selected`, which are read by the same index.
    std::vector<TMeasurement*> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(&map->GetScan(i));
    const bool selected[] = {false, true, true, true, false};
    auto r = ExtractScans(*map, {items, selected});
    ASSERT_TRUE(r.container);
    // The result is held as a plain container, so the cast is what proves that a block of rows is
    // still a map. Rows 1 to 3 must then give the axis 310 to 330.
    auto* out = dynamic_cast<TMapContainer*>(r.container.get());
    ASSERT_NE(out, nullptr);
    float start, stop, step;
    out->GetMapAxis(start, stop, step);
    EXPECT_EQ(start, 310);
    EXPECT_EQ(stop, 330);
    EXPECT_EQ(out->ScanCount(), 3);
    EXPECT_EQ(r.name, "Extraction (M)");

    // A single row cannot form a map: the result takes its name and type name from the scan
    // itself, with the source's name in brackets.
    const bool one[] = {false, false, true, false, false};
    r = ExtractScans(*map, {items, one});
    EXPECT_EQ(r.name, "R2 (M)");
    EXPECT_EQ(r.container->GetTypeName(), "Emission Scan");
}

TEST(ScanEditing, ExtractFromAMapKeepsItsAxisOnlyForScansAtTheirRows)
{
    // A time-resolved map with axis 510 .. 530 nm; in the second its rows
    // stand in the opposite order, so rows 1 and 2 hold 520 and 510 nm,
    // not the 520 and 530 nm the cropped axis would claim.
    auto decayAt = [](float nm) {
        auto s = makeScan<TTimeScan>("e" + std::to_string(static_cast<int>(nm)), 0, 1, ramp(3));
        TWaveArmSettings em;
        em.Wavelength = nm;
        s->SetEmArmSettings(em);
        return s;
    };
    struct Case {
        const char* name;
        std::vector<float> rowsNm;
        // Whether the extraction may remain a map. If not, the scans must still come out, in a
        // plain container.
        bool map;
        std::vector<std::string> scans;
    };
    const Case cases[] = {
        {"rows in axis order", {510, 520, 530}, true, {"e520", "e530"}},
        {"rows against the axis", {530, 520, 510}, false, {"e520", "e510"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTRESContainer map("M", 1501, "Emission Time Map");
        map.SetMapAxis(510, 530, 10);
        std::vector<TMeasurement*> items;
        for (const float nm : c.rowsNm) {
            map.AddScan(decayAt(nm));
            items.push_back(&map.GetScan(map.ScanCount() - 1));
        }
        // Rows 1 and 2 are picked in both cases. The axis puts them at 510 + 10 = 520 and 510 + 20
        // = 530 nm, which agrees with the decays of the first case but not with those of the
        // second.
        const bool selected[] = {false, true, true};
        const ExtractResult r = ExtractScans(map, {items, selected});
        ASSERT_TRUE(r.container);
        std::vector<std::string> names;
        for (int i = 0; i < r.container->ScanCount(); ++i)
            names.push_back(r.container->GetScan(i).GetDescription());
        // The same scans in row order are expected whether or not the axis survives. Losing the
        // axis must not drop or reorder data.
        EXPECT_EQ(names, c.scans);
        const auto* out = dynamic_cast<const TMapContainer*>(r.container.get());
        EXPECT_EQ(out != nullptr, c.map);
        if (out) {
            float start, stop, step;
            out->GetMapAxis(start, stop, step);
            EXPECT_EQ(start, 520);
            EXPECT_EQ(stop, 530);
        } else {
            EXPECT_EQ(r.container->GetTypeName(), "Multiple Scans");
            EXPECT_EQ(r.container->GetTypeCode(), 1500);
        }
    }
}

TEST(ScanEditing, DeleteRefusesAllItemsAndInsertLeavesMapsAlone)
{
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    auto src = container("S", true, scans(makeScan("A", 0, 1, ramp(3)), makeScan("B", 0, 1, ramp(3))));
    std::vector<TMeasurement*> items{&src->GetScan(0), &src->GetScan(1)};
    const bool all[] = {true, true};
    // Deleting everything would leave an empty container, so it is refused. No container comes
    // back and the source stays as it was, which the next calls rely on.
    EXPECT_FALSE(DeleteScans(*src, {items, all}).container);
    EXPECT_EQ(ui.messages().back().text, "You cannot delete all items.");
    const bool first[] = {true, false};
    // The result is a new container with what was not selected. closeSource tells the caller to
    // close the old one; the source itself is still intact, since `items` is used again below.
    auto d = DeleteScans(*src, {items, first});
    ASSERT_TRUE(d.container);
    EXPECT_TRUE(d.closeSource);
    EXPECT_EQ(d.container->ScanCount(), 1);
    EXPECT_EQ(d.container->GetScan(0).GetDescription(), "B");

    TMapContainer map("M", 1300, "Emission Map");
    EXPECT_FALSE(InsertScans(map, {items, first}, {}).ran);
    auto ins = InsertScans(*src, {items, first}, {false, ResultMode::NewWindow});
    // The source's two scans and the one selected make three.
    EXPECT_EQ(ins.scans.size(), 3u);
}

// --- one operand -------------------------------------------------------------

TEST(Transforms, NamesAndValuesOfTheSevenTransforms)
{
    // One source serves the calls below, because the transforms return new scans and leave it at
    // 1, 2, 3, 4. A transform that worked in place would spoil the values expected further down.
    auto src = container("S", true, scans(makeScan("A", 0, 1, {1, 2, 3, 4})));
    EXPECT_EQ(values(resultScan(ScaleScans(*src, "2.5", {}))), (std::vector<float>{2.5f, 5, 7.5f, 10}));
    EXPECT_EQ(resultScan(ScaleScans(*src, "2.5", {})).GetDescription(), "Ax2.5");
    // A factor of zero, or text that is no number, is refused before anything runs.
    EXPECT_FALSE(ScaleScans(*src, "0", {}).ran);
    EXPECT_FALSE(ScaleScans(*src, "word", {}).ran);
    // Subtracting -20 adds 20. The name shows the sign that results, "A+20" rather than "A--20".
    auto base = SubtractBaseLine(*src, "-20", {});
    EXPECT_EQ(values(resultScan(base)), (std::vector<float>{21, 22, 23, 24}));
    EXPECT_EQ(resultScan(base).GetDescription(), "A+20");
    EXPECT_EQ(resultScan(SubtractBaseLine(*src, "15", {})).GetDescription(), "A-15");
    EXPECT_EQ(base.name, "Modified");
    auto diff = DifferentiateScans(*src, std::nullopt, 0);
    // Forward differences: 2 - 1, 3 - 2 and 4 - 3. The last point has no successor and becomes 0,
    // which keeps the point count and the end at 3.
    EXPECT_EQ(values(resultScan(diff)), (std::vector<float>{1, 1, 1, 0}));
    EXPECT_EQ(resultScan(diff).GetXMax(), 3);
    auto ones = container("O", true, scans(makeScan("A", 0, 1, std::vector<float>(5, 1))));
    // Each point receives the sum of those before it, so the first is 0 and the fifth is 4, not 5.
    EXPECT_EQ(values(resultScan(IntegrateScans(*ones))), (std::vector<float>{0, 1, 2, 3, 4}));
    auto constant = container("C", true, scans(makeScan("A", 0, 1, std::vector<float>(12, 7))));
    // A constant has to survive to its very ends, which holds only if the filter's weights sum to
    // 1 there too: 3/4 + 1/4 at the ends, 1/4 + 1/2 + 1/4 inside.
    EXPECT_EQ(values(resultScan(SmoothScans(*constant, 3))), std::vector<float>(12, 7));
    auto once = ReverseScans(*src, {});
    auto twiceSrc = container("R", true, {});
    // The scan moves out of the first result into a new source, so `once` holds an empty pointer
    // from here on and must not be read again.
    twiceSrc->AddScan(std::move(once.scans[0]));
    auto twice = ReverseScans(*twiceSrc, {});
    EXPECT_EQ(values(resultScan(twice)), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(resultScan(twice).GetDescription(), "A reversed reversed");
}

// The second argument of SmoothScans is a choice, not a number of points: 3 stands for nine points
// in four passes here, and 0 for three points in one pass in the noise tests.
TEST(Transforms, SmoothNineIsFourBinomialPasses)
{
    // Four 1-2-1 passes on a unit impulse far from the ends: C(8, k) / 256.
    std::vector<float> impulse(21, 0);
    // 256 is 4 to the power 4. A pass divides by 4, so after four passes the values are the
    // binomial coefficients themselves and can be compared exactly.
    impulse[10] = 256;
    auto src = container("S", true, scans(makeScan("A", 0, 1, impulse)));
    const auto v = values(resultScan(SmoothScans(*src, 3)));
    const float binomial[] = {1, 8, 28, 56, 70, 56, 28, 8, 1};
    // Four passes spread the impulse by four points to either side of index 10, hence indices 6 to
    // 14. The ends at 0 and 20 are out of reach, so their different weights play no part.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(v[static_cast<size_t>(6 + k)], binomial[k]);
}

TEST(Transforms, CropKeepsPointsAndOverflowRefusesTheScan)
{
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    auto decays = container("D", false, scans(makeScan<TTimeScan>("A", 0, 300, ramp(30)),
                                              makeScan<TTimeScan>("Late", 9000, 300, ramp(3))));
    auto r = CropScans(*decays, 1000, 5000, {});
    ASSERT_EQ(r.scans.size(), 1u);
    // The nearest points to 1000 and 5000 become the ends: 900 .. 5100.
    EXPECT_EQ(resultScan(r).GetXMin(), 900);
    EXPECT_EQ(resultScan(r).GetXMax(), 5100);
    // 1000 / 300 = 3.33 rounds to index 3 and 5000 / 300 = 16.67 to index 17, which makes 17 - 3 +
    // 1 = 15 points, the first with value 3. "Late" covers 9000 to 9600, has nothing in the range
    // and is left out.
    EXPECT_EQ(resultScan(r).GetPointCount(), 15);
    EXPECT_EQ(resultScan(r).Data()[0], 3);
    EXPECT_EQ(ui.messages().back().text,
              "Cannot crop 'Late'\nbecause there are no data in the crop range.");

    // 1e38 times 1e10 is beyond the largest float, about 3.4e38. One such value refuses the whole
    // scan, though the second point would fit.
    auto big = container("B", true, scans(makeScan("Huge", 0, 1, {1e38f, 1})));
    EXPECT_TRUE(ScaleScans(*big, "1e10", {}).scans.empty());
    EXPECT_EQ(ui.messages().back().text, "'Huge': Floating point overflow");
}

// --- noise of processed decays ----------------------------------------------

namespace {

// A decay of counts (statistics 0) or with the variances given (2).
std::unique_ptr<TTimeScan> noisyDecay(std::vector<float> data, std::vector<float> variances = {},
                                      float step = 1)
{
    auto s = makeScan<TTimeScan>("D", 0, step, std::move(data));
    // Without variances the scan keeps the statistics it was built with, 0 for counts. With them
    // there must be one for each data point, since they are matched by channel.
    if (!variances.empty()) {
        s->SetStatistics(2);
        s->SecondData() = variances;
    }
    return s;
}

// A cast to a reference throws if the result is no decay, so a transform that turned a decay into
// a plain scan would fail here. The reference points into r, which is why callers keep the result
// in a local.
const TTimeScan& resultDecay(const ProcessingResult& r)
{
    return dynamic_cast<const TTimeScan&>(resultScan(r));
}

} // namespace

TEST(ProcessedNoise, EveryOneOperandTransformGivesItsResultTheNoiseThatDescribesIt)
{
    // Counts 4, 16, 9, 0 (each its own variance, the empty channel 1, as
    // the fits weigh it) or the same values with variances 2, 4, 3, 1; step
    // 0.5 ns. Worked by hand: scale by k multiplies variances by k^2; a
    // base line leaves them (but the values are counts no longer); the
    // 1-2-1 filter takes the squared weights (ends 3-1: 9/16, 1/16); the
    // forward difference the sum of the two over step^2 (last point 0,
    // exact); the running sum the sum before; reversing reverses them.
    using Transform = std::function<ProcessingResult(TMeasContainer&)>;
    struct Case {
        const char* what;
        Transform run;
        // Empty means that the result must still be counts, with statistics 0, instead of carrying
        // variances.
        std::vector<float> fromCounts;    // variances of the result of counts
        std::vector<float> fromVariances; // of the result of 2, 4, 3, 1
    };
    // The empty channel gets its variance of 1 before the transform, so x2 turns it into 4.
    // Smoothing counts gives (9 * 4 + 16) / 16 = 3.25 at the end and (4 + 4 * 16 + 9) / 16 =
    // 4.8125 next to it. The difference gives (4 + 16) / 0.25 = 80. The running sum has no step
    // factor, so 4, 20, 29 stay as they are despite the step of 0.5.
    const Case cases[] = {
        {"scale x2", [](TMeasContainer& c) { return ScaleScans(c, "2", {}); }, {16, 64, 36, 4}, {8, 16, 12, 4}},
        {"scale x0.5", [](TMeasContainer& c) { return ScaleScans(c, "0.5", {}); }, {1, 4, 2.25f, 0.25f},
         {0.5f, 1, 0.75f, 0.25f}},
        {"base line", [](TMeasContainer& c) { return SubtractBaseLine(c, "3", {}); }, {4, 16, 9, 1}, {2, 4, 3, 1}},
        {"smooth 3", [](TMeasContainer& c) { return SmoothScans(c, 0); }, {3.25f, 4.8125f, 3.3125f, 1.125f},
         {1.375f, 1.3125f, 1.0625f, 0.75f}},
        {"differentiate", [](TMeasContainer& c) { return DifferentiateScans(c, std::nullopt, 0); },
         {80, 100, 40, 0}, {24, 28, 16, 0}},
        {"integrate", [](TMeasContainer& c) { return IntegrateScans(c); }, {0, 4, 20, 29}, {0, 2, 6, 9}},
        {"reverse", [](TMeasContainer& c) { return ReverseScans(c, {}); }, {}, {1, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto counts = container("C", false, scans(noisyDecay({4, 16, 9, 0}, {}, 0.5f)));
        // Kept in a named local because the decay read from it below is a reference into it.
        const ProcessingResult countsResult = c.run(*counts);
        const TTimeScan& fromCounts = resultDecay(countsResult);
        if (c.fromCounts.empty()) {
            // Counts reversed are counts.
            EXPECT_EQ(fromCounts.GetStatistics(), 0);
        } else {
            EXPECT_EQ(fromCounts.GetStatistics(), 2);
            EXPECT_EQ(fromCounts.SecondData().toVector(), c.fromCounts);
        }
        // The source keeps its counts.
        EXPECT_EQ(static_cast<const TTimeScan&>(counts->GetScan(0)).GetStatistics(), 0);

        auto withVariances = container("V", false, scans(noisyDecay({4, 16, 9, 0}, {2, 4, 3, 1}, 0.5f)));
        const ProcessingResult variancesResult = c.run(*withVariances);
        const TTimeScan& fromVariances = resultDecay(variancesResult);
        EXPECT_EQ(fromVariances.GetStatistics(), 2);
        EXPECT_EQ(fromVariances.SecondData().toVector(), c.fromVariances);
    }
}

TEST(ProcessedNoise, ConstantNoiseStaysConstantWhenScaledAndIsEstimatedWhereItCannot)
{
    // Statistics 1: scaled or less a base line the noise is still one
    // constant that the fit estimates; smoothed it is not. The estimate is
    // the fits': after the largest value (16) only 9 has two neighbours,
    // ((16 + 0) / 2 - 9)^2 = 1 over the 2 values after the peak: 0.5.
    auto make = [] {
        auto d = noisyDecay({4, 16, 9, 0});
        // No variances are supplied: this kind says only that the noise is the same in every
        // channel, not how large it is.
        d->SetStatistics(1);
        return container("C", false, scans(std::move(d)));
    };
    auto c = make();
    EXPECT_EQ(resultDecay(ScaleScans(*c, "3", {})).GetStatistics(), 1);
    EXPECT_EQ(resultDecay(SubtractBaseLine(*c, "3", {})).GetStatistics(), 1);
    const ProcessingResult smoothResult = SmoothScans(*c, 0);
    const TTimeScan& smoothed = resultDecay(smoothResult);
    EXPECT_EQ(smoothed.GetStatistics(), 2);
    // The estimate 0.5 goes through the squared weights: 0.5 * (9 + 1) / 16 = 0.3125 at the ends
    // and 0.5 * (1 + 4 + 1) / 16 = 0.1875 inside. The channels now differ, so one constant can no
    // longer describe them.
    EXPECT_EQ(smoothed.SecondData().toVector(), (std::vector<float>{0.3125f, 0.1875f, 0.1875f, 0.3125f}));
}

TEST(ProcessedNoise, CombinedDecaysCarryTheFirstOrderVarianceOfBoth)
{
    // A: counts 4, 16, 9, 0 (variances 4, 16, 9, 1); B: 2, 4, 1, 0 with
    // variances 1, 2, 3, 4. Sum and difference add the variances; the
    // product is y^2 vA + x^2 vB; the quotient vA / y^2 + x^2 vB / y^4, with
    // B's empty channel (the quotient 1) taken as one count.
    struct Case {
        CombineOp op;
        std::vector<float> variances;
    };
    // Channel 0 has x = 4, y = 2, vA = 4, vB = 1. The product gives 4 * 4 + 16 * 1 = 32 and the
    // quotient 4 / 4 + 16 * 1 / 16 = 2. In channel 3 both values are 0, so the product's variance
    // is 0, while the quotient was set to 1 and gets 1.
    const Case cases[] = {
        {CombineOp::Add, {5, 18, 12, 5}},
        {CombineOp::Subtract, {5, 18, 12, 5}},
        {CombineOp::Multiply, {32, 768, 252, 0}},
        {CombineOp::Divide, {2, 3, 252, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(combineOperatorText(c.op));
        auto a = container("A", false, scans(noisyDecay({4, 16, 9, 0})));
        auto b = noisyDecay({2, 4, 1, 0}, {1, 2, 3, 4});
        const auto r = CombineContainer({a.get(), b.get(), c.op, false});
        const TTimeScan& made = resultDecay(r);
        EXPECT_EQ(made.GetStatistics(), 2);
        EXPECT_EQ(made.SecondData().toVector(), c.variances);
    }
    // Normalised to 8 at the peak of 16: a factor of exactly 1/2.
    auto a = container("A", false, scans(noisyDecay({4, 16, 9, 0})));
    const ProcessingResult normaliseResult = NormaliseContainer(*a, 8);
    const TTimeScan& normalised = resultDecay(normaliseResult);
    EXPECT_EQ(normalised.GetStatistics(), 2);
    // Variances take the square of the factor, 1/4: 4, 16, 9 and the empty channel's 1 become 1,
    // 4, 2.25 and 0.25.
    EXPECT_EQ(normalised.SecondData().toVector(), (std::vector<float>{1, 4, 2.25f, 0.25f}));
}

// --- slicing -------------------------------------------------------------------

TEST(Slicing, WindowsSumAndAverageByHundredths)
{
    const std::vector<float> v = ramp(40, 1); // v[i] = i + 1
    // A window runs from s up to but not including e, and a channel cut by an edge counts with the
    // part inside. From 2.5 to 5.25 that is half of channel 2, channels 3 and 4 whole and a
    // quarter of channel 5. Format 1 is the sum; format 2 divides it by the width, here 2.75.
    struct Case {
        float s, e;
        int format;
        double expected;
    } cases[] = {
        {2, 5, 1, 3 + 4 + 5},
        {2.5f, 5.25f, 1, 0.5 * 3 + 4 + 5 + 0.25 * 6},
        {2.5f, 5.25f, 2, (0.5 * 3 + 4 + 5 + 0.25 * 6) / 2.75},
        {2, 2, 2, 3},                     // average of width 0: the point itself
        {3 * 10.23f, 31, 1, 0.31 * 31},   // 30.689999 weighs .69 of... its row
        {38, 45, 1, 39 + 40},             // clipped at the row's end
        {50, 60, 2, 0},                   // past the row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        // The 40 is the row's length, which bounds the reading: a window reaching past it is
        // clipped, and one wholly past it gives 0.
        EXPECT_NEAR(SliceValue(v.data(), 40, c.s, c.e, c.format), c.expected, 1e-4);
    }
}

TEST(Slicing, TresMapGivesOneHundredSpectraAndLeavesResponsesOut)
{
    auto map = std::make_unique<TTRESContainer>("T", 1501, "TRES");
    map->SetMapAxis(400, 470, 10);
    map->SetMapAxisTitles("Em Wavelength", "nm");
    for (int r = 0; r < 8; ++r)
        map->AddScan(makeScan<TTimeScan>("D" + std::to_string(r), 0, 1,
                                         std::vector<float>(1024, static_cast<float>(r + 1))));
    // The response is marked by its type name and stands ninth, beyond the eight rows of the axis.
    // Its value of 1000 would be plain to see if it were taken as a row.
    map->AddScan(makeScan<TTimeScan>("IRF", 0, 1, std::vector<float>(1024, 1000),
                                     "Instrument Response Time Scan"));
    map->SetAxisTitles("Channels", "", "");
    // The mode is read from the axis titles, so they have to be set before this call.
    const auto info = DetermineMode(*map);
    EXPECT_EQ(info.Mode, SliceMode::Channel);
    TSliceSetup setup;
    // Fills the setup from the default count: 1024 channels span 1023, and 100 slices of that are
    // 10.23 wide.
    EvenSlices(info, DefaultSliceCount(info), setup);
    auto sliced = MakeSlices(*map, info, setup);
    ASSERT_TRUE(sliced);
    EXPECT_EQ(sliced->ScanCount(), 100);
    EXPECT_EQ(sliced->GetDescription(), "Sliced T");
    EXPECT_EQ(sliced->GetTypeName(), "Time Emission Map");
    float start, stop, step;
    sliced->GetMapAxis(start, stop, step);
    EXPECT_FLOAT_EQ(step, 10.23f);
    // The new axis holds the starts of the slices, so its stop is the start of the hundredth, 99
    // steps on, not the end of the data.
    EXPECT_FLOAT_EQ(stop, start + 99 * step);
    const auto& first = static_cast<const TScan&>(sliced->GetScan(0));
    // Slicing turns the map round: a slice is a spectrum with one point for each decay of the map,
    // eight without the response.
    EXPECT_EQ(first.GetPointCount(), 8);
    EXPECT_EQ(first.GetDescription(), "Channel = 0.00");
    // Row r holds r + 1 everywhere: a slice of width 10.23 sums 10.23 (r + 1).
    EXPECT_NEAR(first.Data()[7], 8 * 10.23, 1e-3);

    // The titles are changed and the mode determined afresh. With a unit that is not known there
    // is no way to place the slices, and no container comes back.
    map->SetAxisTitles("Time", "furlongs", "");
    EXPECT_FALSE(MakeSlices(*map, DetermineMode(*map), setup));
}

// --- peak search -------------------------------------------------------------

TEST(PeakSearch, OneGaussianGivesOneMarkStoredOneLater)
{
    std::vector<float> g(101);
    for (int i = 0; i < 101; ++i)
        g[static_cast<size_t>(i)] = 1000.0f * std::exp(-0.5f * std::pow((i - 50) / 5.0f, 2.0f));
    auto scan = makeScan("G", 400, 1, g);
    const TPeakContaints search(PeakSearchSettings::Defaults());
    const auto marks = search.FindScanMarks(*scan);
    // There is one mark more than there are points, and the mark of point i stands at i + 1. The
    // peak at index 50 is therefore found at 51, which anyone drawing the marks must allow for.
    ASSERT_EQ(marks.size(), 102u);
    std::vector<size_t> at;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i] != 0)
            at.push_back(i);
    EXPECT_EQ(at, (std::vector<size_t>{51}));
    EXPECT_EQ(marks[51], 1);

    // Two points are too few for a peak. The marks keep their length of points + 1, filled with
    // zeros.
    auto two = makeScan("P", 0, 1, {1, 2});
    EXPECT_EQ(search.FindScanMarks(*two), (std::vector<int32_t>{0, 0, 0}));
}

TEST(PeakSearch, SettingsRoundTripThroughTheRegistry)
{
    // Loads before anything is saved, so absent entries read as 0. This has to come ahead of Save
    // below, which would otherwise supply the values.
    PeakSearchSettings none;
    none.LoadParams();
    none.LoadMarks();
    EXPECT_EQ(none.Sensi, 0);
    auto s = PeakSearchSettings::Defaults();
    // The sensitivity typed, 20, sets the minimum slope as well, so the two stay equal.
    s.SetFromDialog("5", 2, "20");
    EXPECT_EQ(s.MinSlope, 20);
    s.Save();
    // A fresh object, so that what it holds can have come only from the store. The parameters and
    // the marks are loaded by separate calls, and both are needed for the checks that follow.
    PeakSearchSettings back;
    back.LoadParams();
    back.LoadMarks();
    EXPECT_EQ(back.ShoulderYLevel, 5);
    EXPECT_EQ(back.SmoothPoints, 2);
    EXPECT_EQ(back.Sensi, 20);
    EXPECT_EQ(back.MinSlope, 20);
    EXPECT_EQ(back.ShowPeaks, 1);
    EXPECT_EQ(back.ShowXLabel, 1);
    // Text that is no number makes the shoulder level 0, while "1.5" is not taken as a sensitivity
    // and 33 stands in its place.
    s.SetFromDialog("x", 0, "1.5");
    EXPECT_EQ(s.ShoulderYLevel, 0);
    EXPECT_EQ(s.Sensi, 33);
}

// --- correction ----------------------------------------------------------------

TEST(Correction, EmissionBoxesFollowTheFilesThatAreSet)
{
    TCorrFiles files;
    auto named = [&](int index, const char* path) {
        // Only the path decides the rules; a curve is not needed.
        files.File(index).ClearFileName();
        // GetFileName returns a const reference to the name held inside the file object. Writing
        // through it sets the path without loading a curve, which is allowed as the object itself
        // is not const.
        if (*path)
            const_cast<std::string&>(files.File(index).GetFileName()) = path;
    };
    named(TCorrFiles::Em1B, "em1b.cor");
    auto b = ApplyCorrectionFileRules({}, files);
    EXPECT_FALSE(b.ex.enabled);
    EXPECT_TRUE(b.em1.enabled);
    EXPECT_EQ(b.em1DetectorB, 1);
    EXPECT_FALSE(b.em2.enabled);
    EXPECT_FALSE(b.em2.checked);

    // Em1B is still set, so the first emission box belongs to detector B while the second has a
    // curve for A. The second box is then checked but not enabled.
    named(TCorrFiles::Em2A, "em2a.cor");
    b = ApplyCorrectionFileRules({}, files);
    EXPECT_TRUE(b.em1.enabled);
    EXPECT_FALSE(b.em2.enabled);
    EXPECT_TRUE(b.em2.checked); // its check mark stays, but it does not count
    // A box counts as chosen only when it is both checked and enabled, so callers should take the
    // choice from here rather than from the check marks.
    const auto choice = ChoiceFromBoxes(b);
    EXPECT_TRUE(choice.em1);
    EXPECT_FALSE(choice.em2);
}

TEST(Correction, AddModeLeavesCorrectedScansAndUpdateModeRedoesThem)
{
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    auto src = container("S", true, scans(makeScan("A", 400, 1, ramp(3, 1))));
    // The scan stays inside the source, and AddToSource corrects it in place, so this reference
    // shows the flags after every call below.
    auto& scan = static_cast<TExEmSpectralScan&>(src->GetScan(0));
    std::array<bool, 3> stored{}, applied{};
    CorrectionChoice ex;
    ex.ex = true;
    ASSERT_TRUE(CorrectContainer(*src, ex, false, ResultMode::AddToSource).ran);
    scan.GetCorrectionFlags(stored, applied);
    EXPECT_TRUE(applied[2]); // emission scan: the fixed (excitation) flag
    EXPECT_FALSE(src->Saved);

    CorrectionChoice none;
    EXPECT_FALSE(CorrectContainer(*src, none, false, ResultMode::AddToSource).ran);
    EXPECT_EQ(ui.messages().back().text, "Select correction or cancel it.");

    // An emission-1 curve whose range covers the scan, for the range check.
    TCorrFile& em1File = CorrFiles().File(TCorrFiles::Em1A);
    // CorrFiles() is shared by the whole program, so the range is kept here and put back at the
    // end for the tests that run later.
    const float was[] = {em1File.GetXMin(), em1File.GetXMax(), em1File.GetStep()};
    em1File.SetRange(300, 500, 1);
    CorrectionChoice em1;
    em1.em1 = true;
    // In add mode a scan that already carries a correction is passed over: the excitation flag
    // stays although emission 1 was asked for.
    CorrectContainer(*src, em1, false, ResultMode::AddToSource);
    scan.GetCorrectionFlags(stored, applied);
    EXPECT_TRUE(applied[2]);
    // In update mode the old correction is taken off and the chosen one applied, so the flags
    // change from excitation (2) to emission 1 (1) instead of adding up.
    CorrectContainer(*src, em1, true, ResultMode::AddToSource);
    scan.GetCorrectionFlags(stored, applied);
    EXPECT_FALSE(applied[2]);
    EXPECT_TRUE(applied[1]);
    auto copy = CorrectContainer(*src, em1, true, ResultMode::NewWindow);
    ASSERT_TRUE(copy.container);
    EXPECT_EQ(copy.container->GetDescription(), "CorrS");
    em1File.SetXMin(was[0]);
    em1File.SetXMax(was[1]);
    em1File.SetStep(was[2]);
}

TEST(Correction, ManualCorrectionNamesItsCorrections)
{
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    auto src = container("S", true, scans(makeScan("Spectrum", 400, 1, ramp(3, 1))));
    auto* scan = static_cast<TScan*>(&src->GetScan(0));
    // The corrected scan and its description come back separately. The description puts the
    // emission correction first, then the excitation, then the scan's own name.
    auto r = CorrectSelected(*src, scan, true, true, {2, 1}, ResultMode::AddToSource);
    ASSERT_TRUE(r.scan);
    EXPECT_EQ(r.description, "Em2 Ex Corrected Spectrum");
    auto unknown = makeScan("U", 0, 1, ramp(3), "Something");
    // A scan of type "Something" gets no correction, and the empty scan pointer is how the caller
    // learns of it.
    EXPECT_FALSE(CorrectSelected(*src, unknown.get(), true, false, {}, ResultMode::NewWindow).scan);
}

// --- anisotropy ------------------------------------------------------------------

TEST(Anisotropy, PlainContainerOfVvAndVhDecaysGivesTheOnTheFlyResult)
{
    test::ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    // The polarisation lies in the arm settings, not in the name: both polarisers are in, and the
    // emission angle of 0 or 90 degrees makes the decay VV or VH.
    auto polarised = [](const std::string& name, float emAngle, float value) {
        auto d = makeScan<TTimeScan>(name, 0, 1, std::vector<float>(4, value));
        TWaveArmSettings ex, em;
        ex.PolIn = em.PolIn = 1;
        em.PolAngle = emAngle;
        d->SetExArmSettings(ex);
        d->SetEmArmSettings(em);
        return d;
    };
    auto plain = container("P", false, scans(polarised("v", 0, 3), polarised("h", 90, 1)));
    // Builds a temporary anisotropy container from a plain one by finding the VV and VH decays
    // through their settings. It adds what it recognised to the names, as in "v - VV".
    auto temp = BuildOnTheFly(*plain);
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->ScanCount(), 2);
    EXPECT_EQ(temp->GetScan(0).GetDescription(), "v - VV");
    // With a G factor of 1 the anisotropy is (VV - VH) / (VV + 2 VH), so both operands count
    // unscaled.
    auto r = LifetimeAnisotropy(*temp, 1.0f, true, ResultMode::AddToSource);
    ASSERT_EQ(r.result.scans.size(), 1u);
    // (3 - 1) / (3 + 2)
    EXPECT_FLOAT_EQ(resultScan(r.result).Data()[0], 0.4f);
    EXPECT_TRUE(r.resultTypeName.empty());

    auto one = container("O", false, scans(polarised("v", 0, 3)));
    // A VV decay without its VH partner gives no anisotropy, so no container is built.
    EXPECT_FALSE(BuildOnTheFly(*one));

    // The container is empty and holds no G factor measurement. The emission anisotropy needs one
    // and says so even though a VV scan is given.
    TAnisoEmContainer em("E", 1200, "Emission Anisotropy");
    auto vv = makeScan("VV scan", 400, 1, ramp(3, 1), "VV Emission Scan");
    EmissionAnisotropy(em, vv.get(), ResultMode::NewWindow);
    EXPECT_EQ(ui.messages().back().text, "G Factor measurement required.");
}
