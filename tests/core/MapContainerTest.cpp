// Map, temperature-map, multiple and anisotropy containers: header tails
// from their layout, copies of their own class, and conversion of like scans
// into maps.
#include "FixedModelOptions.h"
#include "core/MeasurementFiles.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "core/TAnisoContainer.h"
#include "core/TLpScans.h"
#include "core/TMapContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

using namespace vexa::test;

namespace {

// The header fields that member() scans are expected to be written with. Three points from 0 with
// step 1 give the x range 0 to 2, and the values 1, 2, 3 give the y range 1 to 3, so a change to
// the data in member() has to be matched here.
const MeasFields kScanFields{"Time Scan", TTestScan::kCode, "", 0, 2, "Time", "ns", 1, 3, "Counts"};

// Builds the small scan that the header tests add to their containers. Its titles, points and y
// range must agree with kScanFields, because the expected file bytes are put together from those
// fields and not from the scan itself.
std::unique_ptr<TTestScan> member(const std::string& name)
{
    auto s = TTestScan::make(name, 0, 1, {1, 2, 3});
    s->SetAxisTitles("Time", "ns", "Counts");
    // Brings the stored y range in line with the points 1, 2, 3, so that the saved record carries
    // 1 and 3 as kScanFields expects.
    s->UpdateYRange();
    return s;
}

// One container class: how to make it, its header tail in the file, and the
// checks on what a file read back into it holds.
struct HeaderCase {
    const char* name;
    int32_t code;
    // A reference is enough here, since the object that typeid yields lasts as long as the
    // program. It also makes the struct impossible to assign, though it can still be copied into a
    // vector.
    const std::type_info& cls;
    std::function<std::unique_ptr<TMeasContainer>()> make;
    // The bytes that follow the version and scan count in the header. It may be empty, as for the
    // anisotropy emission set, and then there is nothing to cut in the damaged-file loop.
    std::string tail;
    // The upper y limit expected in the container's own header record. It is 100 or 1000 although
    // the added scans reach only 3, so the container's range is not taken from its rows.
    float yMax;
    std::function<void(const TMeasContainer&)> check;
};

// Builds the table of container classes for the header and copy tests. The order matters: the copy
// test picks the temperature time map, the multiple container and the anisotropy excitation set by
// the indices 3, 4 and 5, so a new case belongs at the end.
std::vector<HeaderCase> headerCases()
{
    // The order is 100, start, stop, step, then the title and the unit. These are the values
    // makeMap sets and checkMap expects, so the three must be changed together.
    const std::string mapTail = Bytes().i32(100).f32(400).f32(450).f32(10).nul("Em Wavelength").nul("nm").str();
    auto checkMap = [](const TMeasContainer& c) {
        // The cast to a reference throws std::bad_cast if the container is of another class, which
        // fails the test instead of reading the wrong object.
        const auto& m = dynamic_cast<const TMapContainer&>(c);
        float start, stop, step;
        m.GetMapAxis(start, stop, step);
        EXPECT_EQ(start, 400);
        EXPECT_EQ(stop, 450);
        EXPECT_EQ(step, 10);
        EXPECT_EQ(m.GetMapAxisTitle(), "Em Wavelength");
        EXPECT_EQ(m.GetMapAxisUnit(), "nm");
    };
    // The tag is a null pointer that carries only a type and is not dereferenced. A lambda taking
    // auto* can deduce the class from it, so one maker serves the four map classes.
    auto makeMap = [](auto* tag, int32_t code, const char* typeName) {
        using T = std::remove_pointer_t<decltype(tag)>;
        auto m = std::make_unique<T>("m", code, typeName);
        m->SetMapAxis(400, 450, 10);
        m->SetMapAxisTitles("Em Wavelength", "nm");
        // std::is_base_of also holds for the class itself, so this branch covers TTempMapContainer
        // and TTempTimeContainer. For the other two classes the branch is discarded at compile
        // time, and they need no temperature setters.
        if constexpr (std::is_base_of_v<TTempMapContainer, T>) {
            m->SetTemperatureBand(0.5f);
            m->SetStabilisationPeriod(120);
        }
        return std::unique_ptr<TMeasContainer>(std::move(m));
    };
    const std::string tempTail = Bytes().i32(100).f32(0.5f).i32(120).str();
    // checkMap is captured by value, as makeMap is in the table below, because these closures are
    // stored in the returned vector and run after this function has ended.
    auto checkTemp = [checkMap](const TMeasContainer& c) {
        checkMap(c);
        const auto& m = dynamic_cast<const TTempMapContainer&>(c);
        EXPECT_EQ(m.GetTemperatureBand(), 0.5f);
        EXPECT_EQ(m.GetStabilisationPeriod(), 120);
    };
    return {
        {"map", 1300, typeid(TMapContainer),
         [=] { return makeMap(static_cast<TMapContainer*>(nullptr), 1300, "Excitation Emission Map"); },
         mapTail, 100, checkMap},
        {"temperature map", 1400, typeid(TTempMapContainer),
         [=] { return makeMap(static_cast<TTempMapContainer*>(nullptr), 1400, "Temperature Emission Map"); },
         mapTail + tempTail, 100, checkTemp},
        {"time-resolved map", 1501, typeid(TTRESContainer),
         [=] { return makeMap(static_cast<TTRESContainer*>(nullptr), 1501, "Emission Time Map"); },
         mapTail, 100, checkMap},
        {"temperature time map", 1502, typeid(TTempTimeContainer),
         [=] { return makeMap(static_cast<TTempTimeContainer*>(nullptr), 1502, "Temperature Time Map"); },
         mapTail + tempTail, 100, checkTemp},
        {"multiple measurements", 1520, typeid(TMultiContainer),
         [] {
             auto m = std::make_unique<TMultiContainer>("m", 1520, "Multiple Time Scan");
             // Non-zero bytes, so that a value read from the file differs from the zeros a fresh
             // copy holds. The copy test relies on this too: it expects {0, 0} from a source that
             // has {7, 0xB5}.
             m->Reserved = {7, 0xB5};
             return std::unique_ptr<TMeasContainer>(std::move(m));
         },
         Bytes().byte(7).byte(0xB5).str(), 1000,
         [](const TMeasContainer& c) {
             // The extra parentheses around the array are needed because the preprocessor would
             // otherwise split the macro's arguments at the commas inside the angle brackets and
             // braces.
             EXPECT_EQ(dynamic_cast<const TMultiContainer&>(c).Reserved, (std::array<uint8_t, 2>{7, 0xB5}));
         }},
        {"anisotropy excitation set", 1100, typeid(TAnisoExContainer),
         [] {
             auto m = std::make_unique<TAnisoExContainer>("m", 1100, "Anisotropy Excitation Measurement");
             // 1.25 has an exact float form, as do 0.75 and 0.5 in the other cases, so the value
             // can be compared for plain equality after its trip through the file.
             m->SetGFactor(1.25f);
             return std::unique_ptr<TMeasContainer>(std::move(m));
         },
         Bytes().i32(100).f32(1.25f).str(), 100,
         [](const TMeasContainer& c) { EXPECT_EQ(dynamic_cast<const TAnisoExContainer&>(c).GetGFactor(), 1.25f); }},
        {"anisotropy emission set", 1200, typeid(TAnisoEmContainer),
         [] { return std::unique_ptr<TMeasContainer>(new TAnisoEmContainer("m", 1200, "Anisotropy Emission Measurement")); },
         "", 100, [](const TMeasContainer&) {}},
        {"anisotropy decay set", 1510, typeid(TAnisoTimeContainer),
         [] {
             auto m = std::make_unique<TAnisoTimeContainer>("m", 1510, "Anisotropy Time Scan");
             m->SetGFactor(0.75f);
             return std::unique_ptr<TMeasContainer>(std::move(m));
         },
         Bytes().f32(0.75f).str(), 100,
         [](const TMeasContainer& c) { EXPECT_EQ(dynamic_cast<const TAnisoTimeContainer&>(c).GetGFactor(), 0.75f); }},
    };
}

} // namespace

// Saves a container with two scans, compares the file byte for byte with one assembled by hand,
// then reads it back through the class registry and saves it again. The second comparison shows
// that reading lost nothing the file holds, including fields that no check looks at.
TEST(ContainerHeader, WritesLayoutAndReadsBackAsItsClass)
{
    for (const HeaderCase& c : headerCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TMeasContainer> container = c.make();
        container->AddScan(member("a"));
        container->AddScan(member("b"));
        const std::string path = tempPath(std::string("header-") + std::to_string(c.code) + ".fl");
        container->SaveAs(path);
        // The header tail follows the container's version and scan count.
        const MeasFields f{container->GetTypeName(), c.code, "", 0, 0, "Time", "ns", 0, c.yMax, "Counts"};
        // The expected file is the container's record followed by the two scan records in the
        // order they were added. The header record has an x range of 0 to 0, although the scans
        // run from 0 to 2.
        const std::string golden = measurementRecord(f, Bytes().i32(100).i32(2).append(c.tail).str()) +
                                   testScanRecord(kScanFields, "a", 1, 0, {1, 2, 3}) +
                                   testScanRecord(kScanFields, "b", 1, 0, {1, 2, 3});
        EXPECT_EQ(readFile(path), golden);

        const vexa::ContainerClassEntry* entry = vexa::MeasurementClasses::containerClass(c.code);
        // The entry is dereferenced right after this, so a missing class has to end the test here.
        ASSERT_NE(entry, nullptr);
        // Created with an empty name and type name, so the type name in the second file must have
        // come from the first file.
        std::unique_ptr<TMeasContainer> read = entry->create("", c.code, "");
        read->LoadFromFile(path);
        // typeid of a dereferenced pointer gives the class of the object itself, so a base class
        // that happened to read the same bytes would not pass.
        EXPECT_EQ(typeid(*read), c.cls);
        EXPECT_EQ(read->ScanCount(), 2);
        c.check(*read);
        const std::string again = tempPath(std::string("again-") + std::to_string(c.code) + ".fl");
        read->SaveAs(again);
        EXPECT_EQ(readFile(again), golden);

        // A file cut anywhere inside the header tail is an input/output error.
        const size_t tailStart = golden.size() - c.tail.size() -
                                 2 * testScanRecord(kScanFields, "a", 1, 0, {1, 2, 3}).size();
        // A tail of n bytes is cut n times, keeping from 0 up to n - 1 of its bytes, and the scan
        // records are gone in each case. The start is found by taking the tail and two scan
        // records off the full length; one size serves both records because the names "a" and "b"
        // are equally long.
        for (size_t cut = tailStart; cut < tailStart + c.tail.size(); ++cut) {
            writeFile(again, golden.substr(0, cut));
            std::unique_ptr<TMeasContainer> damaged = entry->create("", c.code, "");
            EXPECT_THROW(damaged->LoadFromFile(again), EInOutError) << cut;
        }
    }
}

// Checks the class and type code of each copy, then that a file saved from the copy can be read by
// the class registered for its code. The sources hold no scans, so the two counted after reading
// are those added to the copy.
TEST(ContainerHeader, CopiesAreOfTheirOwnClassWithTheirOwnFields)
{
    for (const HeaderCase& c : headerCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TMeasContainer> source = c.make();
        std::unique_ptr<TMeasContainer> copy = CopyContainer(*source);
        EXPECT_EQ(typeid(*copy), c.cls);
        EXPECT_EQ(copy->GetTypeCode(), c.code);
        // A copy's file reads back as its type code says.
        copy->AddScan(member("a"));
        copy->AddScan(member("b"));
        const std::string path = tempPath(std::string("copy-") + std::to_string(c.code) + ".fl");
        copy->SaveAs(path);
        std::unique_ptr<TMeasContainer> read = vexa::MeasurementClasses::containerClass(c.code)->create("", c.code, "");
        read->LoadFromFile(path);
        EXPECT_EQ(read->ScanCount(), 2);
    }
    // What a copy takes: the map axis and temperature run, the excitation
    // set's G; not the reserved bytes of a multiple container.
    const std::vector<HeaderCase> cases = headerCases();
    // Both temporary owners live until the end of the full expression, so the source and the copy
    // still exist while the check runs. Keeping a reference to the copy beyond this statement
    // would leave it dangling.
    cases[3].check(*CopyContainer(*cases[3].make()));
    cases[5].check(*CopyContainer(*cases[5].make()));
    EXPECT_EQ(dynamic_cast<TMultiContainer&>(*CopyContainer(*cases[4].make())).Reserved,
              (std::array<uint8_t, 2>{0, 0}));
}

TEST(MapContainer, CropMapAxisDescribesTheKeptRows)
{
    TMapContainer m("m", 1300, "Excitation Emission Map");
    m.SetMapAxis(400, 500, 10);
    // Both bounds are row indices and both rows are kept. With row i at 400 + 10 i, rows 2 to 5
    // stand at 420, 430, 440 and 450, so the start and stop move while the step stays 10.
    m.CropMapAxis(2, 5);
    float start, stop, step;
    m.GetMapAxis(start, stop, step);
    EXPECT_EQ(start, 420);
    EXPECT_EQ(stop, 450);
    EXPECT_EQ(step, 10);
}

// A map whose axis cannot place its rows (not a number) is refused with the
// reason, as a scan's damaged axis is; an axis that its rows do not need
// opens. A step of 0 (a conversion could write one) opens with its rows in
// the stored order, and says so.
TEST(MapContainer, MapAxisThatCannotPlaceTheRowsIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One axis as it stands in a file, with what opening that file must do. A case with a reason
    // is refused, a case with a warning opens and reports it, and a case with neither opens
    // silently.
    struct Case {
        const char* name;
        int32_t code;
        float start, stop, step;
        int rows;
        const char* reason;  // nullptr: opens
        const char* warning; // what the opening tells after the path
    };
    // The middle of the warning, between the file's path and the range. Each case's warning text
    // completes it, for example with "20 to 20.1 in the order they were stored."
    const char* zeroStep = " holds a map whose axis does not advance (its step is 0).\nIts rows are shown evenly from ";
    // The row count decides how strict the check is. With no rows even a NaN start and stop pass.
    // With one row a step of 0 is accepted silently but a NaN step is still refused. From two rows
    // on, a step of 0 brings the warning, even when start and stop are the same.
    const Case cases[] = {
        {"NaN step", 1300, 400, 450, nan, 3, "the step nan", nullptr},
        {"zero step", 1300, 20, 20.1f, 0, 3, nullptr, "20 to 20.1 in the order they were stored."},
        {"zero step at one value", 1501, 20, 20, 0, 2, nullptr, "20 to 20 in the order they were stored."},
        {"infinite step", 1501, 400, 450, -inf, 3, "the step -inf", nullptr},
        {"NaN start", 1300, nan, 450, 10, 3, "the start nan", nullptr},
        {"infinite stop", 1400, 400, inf, 10, 3, "the stop inf", nullptr},
        {"one row, zero step", 1300, 400, 400, 0, 1, nullptr, nullptr},
        {"one row, NaN step", 1300, 400, 400, nan, 1, "the step nan", nullptr},
        {"no rows", 1300, nan, nan, 0, 0, nullptr, nullptr},
        {"sound axis", 1502, 400, 420, 10, 3, nullptr, nullptr},
    };
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages and windows of the previous case are dropped, because the checks below
        // count them from zero.
        ui.clear();
        windows.windows.clear();
        std::string tail = Bytes().i32(100).f32(c.start).f32(c.stop).f32(c.step).nul("Em Wavelength").nul("nm").str();
        // The two temperature classes read a further part after the map axis. Without it their
        // files would end the header early, and the test would meet a damaged file instead of a
        // damaged axis.
        if (c.code == 1400 || c.code == 1502)
            tail += Bytes().i32(100).f32(0.5f).i32(120).str();
        const MeasFields f{"Map", c.code, "", 0, 2, "Time", "ns", 1, 3, "Counts"};
        std::string file = measurementRecord(f, Bytes().i32(100).i32(c.rows).append(tail).str());
        // Each row has its own name and its index as the third value, so that a reordered row
        // shows both in the description and in the data.
        for (int i = 0; i < c.rows; ++i)
            file += testScanRecord(kScanFields, "r" + std::to_string(i), 1, 0, {1, 2, float(i)});
        const std::string path = tempPath("map-axis.fs");
        writeFile(path, file);
        std::vector<std::string> paths{path};
        const std::vector<TMeasContainer*> shown = OpenMeasurementFiles(paths, false);
        // A refused file must leave nothing behind: no container, no plot window, and a single
        // message that names the value at fault.
        if (c.reason) {
            EXPECT_TRUE(shown.empty());
            EXPECT_TRUE(windows.windows.empty());
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.toStdString(),
                      "File " + path + " failed to load.\nDamaged header: the map axis has " + c.reason);
            EXPECT_EQ(ui.messages()[0].caption, "Load measurement");
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(shown[0]->ScanCount(), c.rows);
        for (int i = 0; i < c.rows; ++i) {
            EXPECT_EQ(shown[0]->GetScan(i).GetDescription(), "r" + std::to_string(i));
            EXPECT_EQ(static_cast<const TScan&>(shown[0]->GetScan(i)).Data()[2], float(i));
        }
        if (!c.warning) {
            EXPECT_TRUE(ui.messages().empty());
            continue;
        }
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text.toStdString(), "File " + path + zeroStep + c.warning);
        EXPECT_EQ(ui.messages()[0].caption, "Load measurement");
        EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Warning);
        // Saved again, it keeps its axis as it stands and opens the same way.
        ASSERT_TRUE(shown[0]->SaveAs(path));
        ui.clear();
        std::vector<std::string> again{path};
        ASSERT_EQ(OpenMeasurementFiles(again, false).size(), 1u);
        // The same single message appears on the second opening. Had saving put a usable step into
        // the file, there would be none.
        EXPECT_EQ(ui.messages().size(), 1u);
    }
}

// --- conversion ----------------------------------------------------------------

namespace {

// The values from which a maker builds one scan. What a and b mean depends on the maker, and a
// maker may ignore some of them: t is used only by the decays, and the laser-flash maker reads
// only the name and a.
struct ScanShape {
    std::string name;
    float a; // the first parameter of the family (emission wavelength, fixed wavelength, offset, delay)
    float b; // the second (excitation wavelength, or temperature of spectra)
    float t; // the decays' temperature
};

using Maker = std::function<std::unique_ptr<TMeasurement>(const ScanShape&)>;

// Builds a decay whose emission wavelength, excitation wavelength and temperature come from a, b
// and t. These are also the sort keys 1, 2 and 3 in the comparison test further down.
std::unique_ptr<TMeasurement> decay(const ScanShape& s)
{
    auto d = std::make_unique<TTimeScan>(s.name, 5000, "Time Scan");
    TWaveArmSettings ex, em;
    em.Wavelength = s.a;
    ex.Wavelength = s.b;
    d->SetExArmSettings(ex);
    d->SetEmArmSettings(em);
    // The literal is split because a hex escape takes in all the hex digits that follow it.
    // Written in one piece, the C would become part of the escape instead of the unit.
    d->SetTemperature("\xB0" "C", s.t);
    d->SetTimeAxis(2, 1, 1, 1, 0);
    d->Data() = std::vector<float>{1, 2};
    return d;
}

std::unique_ptr<TMeasurement> anisoDecay(const ScanShape& s)
{
    auto d = std::make_unique<TTimeAnisoScan>("", 5100, "Anisotropy Time Scan");
    d->Assign(*decay(s));
    // Set after Assign, so that the scan ends up with the anisotropy code 5100 whatever type code
    // came over from the plain decay, which has 5000.
    d->SetTypeCode(5100);
    return d;
}

// Returns a maker bound to one x-axis title, since the title decides which temperature map the
// spectra become: "Ex Wavelength" gives TempExMap, "emission wavelength" gives TempEmMap, and
// plain "Wavelength" gives TempMap. The scans' type name is the same in the three cases. The title
// is captured by value because the maker outlives this call.
Maker exEm(const std::string& xTitle)
{
    return [xTitle](const ScanShape& s) {
        auto e = std::make_unique<TExEmSpectralScan>(s.name, 200, "Emission Scan");
        TWaveArmSettings fixed;
        fixed.Wavelength = s.a;
        e->SetFixedArmSettings(fixed);
        e->SetTemperature("K", s.b);
        e->SetAxisTitles(xTitle, "nm", "Counts");
        return std::unique_ptr<TMeasurement>(std::move(e));
    };
}

std::unique_ptr<TMeasurement> syn(const ScanShape& s)
{
    auto e = std::make_unique<TSynSpectralScan>(s.name, 300, "Synchronous Scan");
    TWaveArmSettings offset;
    offset.Wavelength = s.a;
    e->SetOffsetArmSettings(offset);
    e->SetTemperature("K", s.b);
    return e;
}

std::unique_ptr<TMeasurement> lp(const ScanShape& s)
{
    auto e = std::make_unique<TLpSpectralScan>(s.name, 500, "LP Spectral Scan");
    e->Camera().GateDelayUs = s.a;
    return e;
}

// What a successful conversion must produce. The name is the suffix put in brackets after each
// scan's description when names are appended, while typeName is the type name of the container.
struct MapExpectation {
    const std::type_info& cls;
    const char* name;
    int32_t code;
    const char* typeName;
    float start, stop, step;
    const char* title;
    const char* unit;
    std::vector<std::string> order; // the scans' descriptions, sorted
};

struct ConversionCase {
    const char* name;
    // Each scan has its own maker, so a case can mix families, as the one with a decay among
    // spectra does.
    std::vector<std::pair<Maker, ScanShape>> scans;
    double temperatureTolerance;
    // Empty when the scans must not become a map; the converter is then expected to return null.
    std::optional<MapExpectation> map;
};

std::vector<std::pair<Maker, ScanShape>> all(const Maker& make, const std::vector<ScanShape>& shapes)
{
    std::vector<std::pair<Maker, ScanShape>> v;
    for (const ScanShape& s : shapes)
        v.emplace_back(make, s);
    return v;
}

// The temperature cases show how the tolerance works. 20, 25.1 and 29.9 have steps of 5.1 and 4.8,
// which differ by 0.3. A tolerance of 0.1 allows 0.2 and refuses them; 0.2 allows 0.4 and accepts
// them. The map then keeps the first step, 5.1, and the last value, 29.9, as its stop, although 20
// + 2 * 5.1 would be 30.2.
std::vector<ConversionCase> conversionCases()
{
    const Maker d = decay;
    // Two scans are too few in these cases, and exactly one parameter may vary, in even steps once
    // the scans are sorted. The unsorted 510, 500, 520 become an axis from 500 to 520 with step
    // 10. The first case must stay a convertible set of decays named e500, e510 and e520, because
    // later tests take it by index 0.
    return {
        {"decays over emission wavelength, unsorted", all(d, {{"e510", 510, 300, 20}, {"e500", 500, 300, 20}, {"e520", 520, 300, 20}}), 0,
         MapExpectation{typeid(TTRESContainer), "TRESEmMap", 1501, "Emission Time Map", 500, 520, 10, "Em Wavelength", "nm",
                        {"e500", "e510", "e520"}}},
        {"decays over excitation wavelength, descending", all(d, {{"x3", 450, 320, 20}, {"x2", 450, 310, 20}, {"x1", 450, 300, 20}}), 0,
         MapExpectation{typeid(TTRESContainer), "TRESExMap", 1501, "Excitation Time Map", 300, 320, 10, "Ex Wavelength", "nm",
                        {"x1", "x2", "x3"}}},
        {"uneven steps", all(d, {{"a", 500, 300, 20}, {"b", 510, 300, 20}, {"c", 525, 300, 20}}), 0, std::nullopt},
        {"two decays", all(d, {{"a", 500, 300, 20}, {"b", 510, 300, 20}}), 0, std::nullopt},
        {"two parameters step evenly", all(d, {{"a", 500, 300, 20}, {"b", 510, 310, 20}, {"c", 520, 320, 20}}), 0, std::nullopt},
        {"nothing differs between the first two", all(d, {{"a", 500, 300, 20}, {"b", 500, 300, 20}, {"c", 510, 300, 20}}), 0, std::nullopt},
        // Sorted, two rows stand at 500 nm: steps 0 and 0.005 agree within
        // the tolerance, yet such an axis places no row.
        {"two rows at one wavelength", all(d, {{"a", 500.005f, 300, 20}, {"b", 500, 300, 20}, {"c", 500, 300, 20}}), 0, std::nullopt},
        {"temperatures outside twice the tolerance", all(d, {{"a", 500, 300, 20}, {"b", 500, 300, 25.1f}, {"c", 500, 300, 29.9f}}), 0.1, std::nullopt},
        {"temperatures within twice the tolerance", all(d, {{"a", 500, 300, 20}, {"b", 500, 300, 25.1f}, {"c", 500, 300, 29.9f}}), 0.2,
         MapExpectation{typeid(TTempTimeContainer), "TempTimeMap", 1502, "Temperature Time Map", 20, 29.9f, 5.1f, "Temperature", "\xB0" "C",
                        {"a", "b", "c"}}},
        {"anisotropy decays are decays", all(anisoDecay, {{"", 500, 300, 20}, {"", 510, 300, 20}, {"", 520, 300, 20}}), 0,
         MapExpectation{typeid(TTRESContainer), "TRESEmMap", 1501, "Emission Time Map", 500, 520, 10, "Em Wavelength", "nm",
                        {"", "", ""}}},
        {"a decay among spectra", {{d, {"a", 500, 300, 20}}, {exEm("Wavelength"), {"b", 510, 10, 0}}, {d, {"c", 520, 300, 20}}}, 0, std::nullopt},
        {"spectra over the fixed wavelength", all(exEm("Wavelength"), {{"f1", 450, 10, 0}, {"f2", 460, 10, 0}, {"f3", 470, 10, 0}}), 0,
         MapExpectation{typeid(TMapContainer), "ExEmMap", 1300, "Excitation Emission Map", 450, 470, 10, "Fixed Wavelength", "nm",
                        {"f1", "f2", "f3"}}},
        {"spectra where both parameters step", all(exEm("Wavelength"), {{"a", 450, 10, 0}, {"b", 460, 20, 0}, {"c", 470, 30, 0}}), 0, std::nullopt},
        {"excitation spectra over temperature", all(exEm("Ex Wavelength"), {{"t1", 450, 10, 0}, {"t2", 450, 20, 0}, {"t3", 450, 30, 0}}), 0,
         MapExpectation{typeid(TTempMapContainer), "TempExMap", 1400, "Temperature Excitation Map", 10, 30, 10, "Temperature", "K",
                        {"t1", "t2", "t3"}}},
        {"emission spectra over temperature", all(exEm("emission wavelength"), {{"t1", 450, 10, 0}, {"t2", 450, 20, 0}, {"t3", 450, 30, 0}}), 0,
         MapExpectation{typeid(TTempMapContainer), "TempEmMap", 1400, "Temperature Emission Map", 10, 30, 10, "Temperature", "K",
                        {"t1", "t2", "t3"}}},
        {"spectra over temperature", all(exEm("Wavelength"), {{"t1", 450, 10, 0}, {"t2", 450, 20, 0}, {"t3", 450, 30, 0}}), 0,
         MapExpectation{typeid(TTempMapContainer), "TempMap", 1400, "Temperature Spectral Map", 10, 30, 10, "Temperature", "K",
                        {"t1", "t2", "t3"}}},
        {"synchronous scans over the offset", all(syn, {{"o3", 40, 5, 0}, {"o1", 20, 5, 0}, {"o2", 30, 5, 0}}), 0,
         MapExpectation{typeid(TMapContainer), "SynMap", 1300, "Offset Synchronous Map", 20, 40, 10, "Offset Wavelength", "nm",
                        {"o1", "o2", "o3"}}},
        {"synchronous scans over temperature", all(syn, {{"a", 20, 5, 0}, {"b", 20, 10, 0}, {"c", 20, 15, 0}}), 0,
         MapExpectation{typeid(TTempMapContainer), "TempSynMap", 1400, "Temperature Synchronous Map", 5, 15, 5, "Temperature", "K",
                        {"a", "b", "c"}}},
        {"laser-flash spectra over the delay", all(lp, {{"d2", 2.5f, 0, 0}, {"d1", 0.5f, 0, 0}, {"d3", 4.5f, 0, 0}}), 0,
         MapExpectation{typeid(TMapContainer), "LpSpecMap", 1300, "LP Spectral Map", 0.5f, 4.5f, 2, "Delay", "\xB5s",
                        {"d1", "d2", "d3"}}},
        {"laser-flash spectra with one delay", all(lp, {{"a", 1, 0, 0}, {"b", 1, 0, 0}, {"c", 2, 0, 0}}), 0, std::nullopt},
        {"plain scans", {{[](const ScanShape& s) { return std::unique_ptr<TMeasurement>(member(s.name)); }, {"a", 0, 0, 0}},
                         {[](const ScanShape& s) { return std::unique_ptr<TMeasurement>(member(s.name)); }, {"b", 0, 0, 0}},
                         {[](const ScanShape& s) { return std::unique_ptr<TMeasurement>(member(s.name)); }, {"c", 0, 0, 0}}},
         0, std::nullopt},
    };
}

// Builds the plain container that is handed to the converter, with the scans in the order the case
// lists them. The description and comment are set because the converted map must carry both over.
std::unique_ptr<TMeasContainer> sourceOf(const ConversionCase& c)
{
    auto source = std::make_unique<TMeasContainer>("run 7", 1500, "Multiple Scans");
    source->SetComment("sample B");
    for (const auto& [make, shape] : c.scans)
        source->AddScan(make(shape));
    return source;
}

} // namespace

// Runs each case twice, with and without the map's name appended to the scans, and checks the
// source as well as the result.
TEST(MapConversion, LikeScansBecomeTheMapOfTheirOneParameter)
{
    ScriptedUi ui;
    vexa::test::FixedModelOptions options;
    for (const bool append : {true, false}) {
        for (const ConversionCase& c : conversionCases()) {
            SCOPED_TRACE(std::string(c.name) + (append ? "" : ", names kept"));
            options.map = {append, c.temperatureTolerance};
            const std::unique_ptr<TMeasContainer> source = sourceOf(c);
            // The names are noted before converting, because the converter renames scans when
            // append is on. A suffix appearing in the source would mean that it had worked on the
            // originals instead of copies.
            std::vector<std::string> before;
            for (int i = 0; i < source->ScanCount(); ++i)
                before.push_back(source->GetScan(i).GetDescription());

            const std::unique_ptr<TMeasContainer> converted = ConvertContainerToMap(*source);
            // The source stays as it was.
            ASSERT_EQ(source->ScanCount(), static_cast<int>(before.size()));
            for (int i = 0; i < source->ScanCount(); ++i)
                EXPECT_EQ(source->GetScan(i).GetDescription(), before[static_cast<size_t>(i)]);

            // The source has already been checked at this point, so a refused conversion must
            // leave it unchanged too.
            if (!c.map) {
                EXPECT_EQ(converted, nullptr);
                continue;
            }
            ASSERT_NE(converted, nullptr);
            const MapExpectation& e = *c.map;
            EXPECT_EQ(typeid(*converted), e.cls);
            EXPECT_EQ(converted->GetDescription(), "run 7");
            EXPECT_EQ(converted->GetComment(), "sample B");
            EXPECT_EQ(converted->GetTypeCode(), e.code);
            EXPECT_EQ(converted->GetTypeName(), e.typeName);
            const auto& map = dynamic_cast<const TMapContainer&>(*converted);
            float start, stop, step;
            map.GetMapAxis(start, stop, step);
            // Compared with a few units of rounding allowed, since a step such as 5.1 is a
            // difference of floats (25.1 - 20) and need not equal the literal bit for bit.
            EXPECT_FLOAT_EQ(start, e.start);
            EXPECT_FLOAT_EQ(stop, e.stop);
            EXPECT_FLOAT_EQ(step, e.step);
            EXPECT_EQ(map.GetMapAxisTitle(), e.title);
            EXPECT_EQ(map.GetMapAxisUnit(), e.unit);
            ASSERT_EQ(map.ScanCount(), static_cast<int>(e.order.size()));
            for (size_t i = 0; i < e.order.size(); ++i) {
                const TMeasurement& scan = map.GetScan(static_cast<int>(i));
                // With append on, the first row of the emission map reads "e500(TRESEmMap)"; with
                // it off, the name stays "e500".
                EXPECT_EQ(scan.GetDescription(), append ? e.order[i] + "(" + e.name + ")" : e.order[i]);
                // Each scan must point to the new map as its container. A pointer still aimed at
                // the source would dangle once the source is destroyed.
                EXPECT_EQ(dynamic_cast<const TSingleMeas&>(scan).GetContainer(), &map);
            }
        }
    }
    // No case may bring up a message, so a set of scans that cannot become a map is turned down
    // silently.
    EXPECT_TRUE(ui.messages().empty());
}

// Keys 1, 2 and 3 compare decays by emission, excitation and temperature. Here 500 < 510 gives -1,
// 310 > 300 gives 1, and equal temperatures give 0. Keys outside the family's range, such as 0, 5
// and 9, and scans of different families also compare as equal.
TEST(MapConversion, SortKeysCompareOnlyScansOfTheirClass)
{
    const auto a = decay({"a", 500, 310, 20});
    const auto b = decay({"b", 510, 300, 20});
    const auto s = exEm("Wavelength")({"s", 500, 10, 0});
    struct Case {
        const TMeasurement& x;
        const TMeasurement& y;
        int key;
        int result;
    } cases[] = {
        {*a, *b, 1, -1}, {*b, *a, 1, 1}, {*a, *b, 2, 1}, {*a, *b, 3, 0},
        {*a, *s, 1, 0},  {*a, *b, 5, 0}, {*a, *b, 0, 0}, {*a, *b, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareScansBySortKey(c.x, c.y, c.key), c.result) << c.key;
}

// Saves a plain container of decays and expects opening it to show the converted map. The
// description becomes "tres" after the file, not "run 7", and the map counts as saved although it
// was converted on the way in.
TEST(MapConversion, OpeningAFileOfLikeDecaysShowsTheirMap)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    vexa::setMapConverter(ConvertContainerToMap); // other suites may have replaced it
    const ConversionCase c = conversionCases()[0];
    const std::unique_ptr<TMeasContainer> source = sourceOf(c);
    const std::string path = tempPath("tres.fl");
    source->SaveAs(path);
    std::vector<std::string> paths{path};
    const std::vector<TMeasContainer*> shown = OpenMeasurementFiles(paths, false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(typeid(*shown[0]), typeid(TTRESContainer));
    EXPECT_EQ(shown[0]->GetDescription(), "tres");
    EXPECT_TRUE(shown[0]->Saved);
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.window(0).kind, vexa::PlotWindowKind::Lifetime);
}

// A file that already holds a map must not go through the conversion. The converter is installed
// and the options would let it act, so a stored map sent through it by mistake would show in the
// class, type name, scan names or bytes.
TEST(MapConversion, MapFilesOpenAndSaveAsStored)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    vexa::setMapConverter(ConvertContainerToMap);
    vexa::test::FixedModelOptions options;
    options.map = {true, 1.0};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TMapContainer>()> make;
        Maker scan;
        std::vector<ScanShape> shapes;
    };
    // Returns a factory instead of a container: the outer call fixes the class, code and type name
    // while the table is built, and the inner one makes a new map when its case runs.
    auto tempMap = [](auto* tag, int32_t code, const char* typeName) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [=] {
            auto m = std::make_unique<T>("", code, typeName);
            m->SetTemperatureBand(0.5f);
            m->SetStabilisationPeriod(30);
            return std::unique_ptr<TMapContainer>(std::move(m));
        };
    };
    const std::vector<Case> cases = {
        {"time-resolved map", [] { return std::make_unique<TTRESContainer>("", 1501, "Emission Time Map"); }, decay,
         {{"e500", 500, 300, 20}, {"e510", 510, 300, 20}, {"e520", 520, 300, 20}}},
        {"temperature time map", tempMap(static_cast<TTempTimeContainer*>(nullptr), 1502, "Temperature Time Map"), decay,
         {{"t20", 500, 300, 20}, {"t25", 500, 300, 25}, {"t30", 500, 300, 30}}},
        // Converted, these would become a "Temperature Emission Map".
        {"temperature spectral map", tempMap(static_cast<TTempMapContainer*>(nullptr), 1400, "Temperature Spectral Map"),
         exEm("Em Wavelength"), {{"s10", 450, 10, 0}, {"s20", 450, 20, 0}, {"s30", 450, 30, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TMapContainer> map = c.make();
        for (const ScanShape& s : c.shapes) {
            std::unique_ptr<TMeasurement> scan = c.scan(s);
            scan->UpdateYRange(); // as a decay's range is read back
            map->AddScan(std::move(scan));
        }
        // An axis that deliberately matches none of the rows. If opening derived the axis anew
        // from the scans, it would become for example 500 to 520, and the final byte comparison
        // would fail.
        map->SetMapAxis(1, 3, 1);
        map->SetMapAxisTitles("Row", "u");
        const std::string path = tempPath("stored-map.fl");
        map->SaveAs(path);
        const std::string stored = readFile(path);

        std::vector<std::string> paths{path};
        const std::vector<TMeasContainer*> shown = OpenMeasurementFiles(paths, false);
        ASSERT_EQ(shown.size(), 1u);
        TMeasContainer& opened = *shown[0];
        EXPECT_EQ(typeid(opened), typeid(*map));
        EXPECT_EQ(opened.GetTypeName(), map->GetTypeName());
        // The names must come back without a suffix, although the options ask for one to be
        // appended on conversion.
        for (int i = 0; i < opened.ScanCount(); ++i)
            EXPECT_EQ(opened.GetScan(i).GetDescription(), c.shapes[static_cast<size_t>(i)].name);
        // Also matches the temperature time map, whose class derives from TTempMapContainer. For
        // the time-resolved map the cast gives null and the block is skipped.
        if (const auto* t = dynamic_cast<const TTempMapContainer*>(&opened)) {
            EXPECT_EQ(t->GetTemperatureBand(), 0.5f);
            EXPECT_EQ(t->GetStabilisationPeriod(), 30);
        }
        // Save writes to the path the file was opened from, so the comparison reads that same file
        // again.
        opened.Save();
        EXPECT_EQ(readFile(path), stored);
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST(MapConversion, ScansOfAMapConvertedAgainKeepTheirOneSuffix)
{
    // The rows a Delete leaves in a converted map's window are converted
    // once more; each conversion used to append the map's name again.
    vexa::test::FixedModelOptions options;
    options.map = {true, 0};
    const std::unique_ptr<TMeasContainer> source = sourceOf(conversionCases()[0]);
    const std::unique_ptr<TMeasContainer> once = ConvertContainerToMap(*source);
    ASSERT_NE(once, nullptr);
    // The input is now a map whose scans already end in "(TRESEmMap)". Both the second conversion
    // and the single suffix are checked, as a refusal would give null.
    const std::unique_ptr<TMeasContainer> twice = ConvertContainerToMap(*once);
    ASSERT_NE(twice, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < twice->ScanCount(); ++i)
        names.push_back(twice->GetScan(i).GetDescription());
    EXPECT_EQ(names, (std::vector<std::string>{"e500(TRESEmMap)", "e510(TRESEmMap)", "e520(TRESEmMap)"}));
}

TEST(MapConversion, ScansFollowAMapAxisOnlyFromTheirOwnRows)
{
    // Rows of a map with axis start 510, step 10 (row i at 510 + 10 i),
    // unless a case gives its own axis.
    struct Row {
        // The row's index in the map, not its position in the list, so a block of rows may start
        // anywhere. Row 3 on the default axis stands at 510 + 3 * 10 = 540.
        int row;
        std::pair<Maker, ScanShape> scan;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        bool follows;
        float start = 510;
        float step = 10;
    };
    const Maker d = decay;
    const Maker spectrum = exEm("Wavelength");
    // A row follows if its value lies within half a step of its place: 514.9 at row 0 (510) and
    // 515.1 at row 1 (520) are both 4.9 off, under 5. One varying parameter that fits the axis is
    // enough, even if another varies off it. Where nothing varies, or the families are mixed,
    // there is nothing to contradict the axis and the answer is true.
    const std::vector<Case> cases = {
        {"every row in axis order", {{0, {d, {"e510", 510, 300, 20}}}, {1, {d, {"e520", 520, 300, 20}}}, {2, {d, {"e530", 530, 300, 20}}}}, true},
        {"a block of two", {{1, {d, {"e520", 520, 300, 20}}}, {2, {d, {"e530", 530, 300, 20}}}}, true},
        {"rows in the opposite order to the axis", {{1, {d, {"e520", 520, 300, 20}}}, {2, {d, {"e510", 510, 300, 20}}}}, false},
        {"one row swapped", {{0, {d, {"e510", 510, 300, 20}}}, {1, {d, {"e530", 530, 300, 20}}}, {2, {d, {"e520", 520, 300, 20}}}}, false},
        {"measured within half a step", {{0, {d, {"a", 514.9f, 300, 20}}}, {1, {d, {"b", 515.1f, 300, 20}}}}, true},
        {"descending axis", {{0, {d, {"e530", 530, 300, 20}}}, {1, {d, {"e520", 520, 300, 20}}}}, true, 530, -10},
        {"the excitation varies off the axis, the emission follows it",
         {{0, {d, {"a", 510, 300, 20}}}, {1, {d, {"b", 520, 350, 20}}}}, true},
        {"temperatures on the axis", {{0, {d, {"t20", 500, 300, 20.3f}}}, {1, {d, {"t25", 500, 300, 24.8f}}}}, true, 20, 5},
        {"temperatures in the opposite order", {{0, {d, {"t25", 500, 300, 25}}}, {1, {d, {"t20", 500, 300, 20}}}}, false, 20, 5},
        {"spectra over the fixed wavelength", {{3, {spectrum, {"f540", 540, 0, 0}}}, {4, {spectrum, {"f550", 550, 0, 0}}}}, true},
        {"spectra of another map", {{0, {spectrum, {"f450", 450, 0, 0}}}, {1, {spectrum, {"f460", 460, 0, 0}}}}, false},
        {"nothing varies: no contradiction", {{0, {d, {"a", 0, 0, 0}}}, {1, {d, {"b", 0, 0, 0}}}}, true},
        {"mixed families: no contradiction", {{0, {d, {"a", 900, 0, 0}}}, {1, {spectrum, {"b", 100, 0, 0}}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Owns the scans while the rows hold only plain pointers to them. The vector may move its
        // elements as it grows, but the scans stay where they are, so the pointers remain valid
        // until the end of the case.
        std::vector<std::unique_ptr<TMeasurement>> owned;
        std::vector<MapRow> rows;
        for (const Row& r : c.rows) {
            owned.push_back(r.scan.first(r.scan.second));
            rows.push_back({r.row, owned.back().get()});
        }
        EXPECT_EQ(ScansFollowMapAxis(rows, c.start, c.step), c.follows);
    }
}
