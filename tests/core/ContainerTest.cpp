// Containers: membership and ranges, their plot window, opening and saving.
#include "CoreFiles.h"
#include "ScanFixtures.h"
#include "core/FilePath.h"
#include "core/MeasurementFiles.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace vexa::test;

namespace {

// The type code is set after make, so the code argument decides it whatever make chose. Callers
// vary titles, unit and code one at a time to see which of them IsCompatible weighs.
std::unique_ptr<TTestScan> titled(const std::string& xTitle, const std::string& xUnit,
                                  const std::string& yTitle, int32_t code = TTestScan::kCode)
{
    // The make arguments run description, first x, step, values: here x runs from 0 in steps of 1
    // and the two values sit at x 0 and 1.
    auto s = TTestScan::make("s", 0, 1, {1, 2});
    s->SetAxisTitles(xTitle, xUnit, yTitle);
    s->SetTypeCode(code);
    return s;
}

// Family and type name are set independently, so a test can pair them at odds, such as family
// Other with the name "Time Scan", and see which one a count depends on.
std::unique_ptr<TTestScan> familyScan(vexa::ScanFamily family, const std::string& typeName)
{
    auto s = TTestScan::make("s", 0, 1, {1}, typeName);
    s->setFamily(family);
    return s;
}

// A saved container file of the given code with one scan per description
// (saved under the caller's scripted UI).
std::string savedFile(const std::string& name, int32_t code, const std::vector<std::string>& scans)
{
    // The container starts with no description because SaveAs takes one from the file name. With a
    // single scan SaveAs also renames that scan after the file: scan "c" saved as j2.fl reads back
    // as "j2". Files with two or more scans keep their descriptions.
    TMeasContainer c("", code, "Multiple Scans");
    for (const std::string& d : scans)
        c.AddScan(TTestScan::make(d, 0, 1, {1, 2, 3}));
    const std::string path = tempPath(name);
    c.SaveAs(path);
    return path;
}

// Gives the descriptions in scan order, so one comparison checks both membership and position.
std::vector<std::string> descriptions(const TMeasContainer& c)
{
    std::vector<std::string> d;
    for (int i = 0; i < c.ScanCount(); ++i)
        d.push_back(c.GetScan(i).GetDescription());
    return d;
}

// Opens the two files: the first is reported as failing to load, the second
// is shown.
void expectOnlyFirstFailsToLoad(const ScriptedUi& ui, const std::string& bad, const std::string& good)
{
    // OpenMeasurementFiles takes the list by reference and may remove entries from it, so it needs
    // a named vector and not a temporary.
    std::vector<std::string> paths{bad, good};
    std::vector<TMeasContainer*> shown;
    EXPECT_NO_THROW(shown = OpenMeasurementFiles(paths, false));
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // statement.
    ASSERT_EQ(ui.messages().size(), 1u);
    // The message says why, after the file's name.
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QString::fromStdString("File " + bad + " failed to load.\n")))
        << ui.messages()[0].text.toStdString();
    // Being longer than the fixed prefix proves that some reason follows it, without tying the
    // helper to one wording. The left side counts UTF-16 units and the right side bytes, which
    // agree while the path is ASCII.
    EXPECT_GT(ui.messages()[0].text.size(), qsizetype(("File " + bad + " failed to load.\n").size()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->GetDescription(), vexa::fileNameWithoutExtension(good));
}

} // namespace

TEST(Container, IsCompatibleChecksUnitsAndTitles)
{
    // IsCompatible does more than answer: it can rewrite the container's own titles. The two
    // "after" fields are therefore what the container, not the scan, shows once the call returns.
    struct Case {
        const char* name;
        std::unique_ptr<TTestScan> scan;
        bool compatible;
        std::string xTitleAfter, yTitleAfter;
    };
    std::vector<Case> cases;
    cases.push_back({"same", titled("Em Wavelength", "nm", "Counts", 200), true, "Em Wavelength", "Counts"});
    // "Em Wavelength" meets "Ex Wavelength": the scan is accepted and the container's x title
    // shrinks to the shared word "Wavelength".
    cases.push_back({"both wavelength", titled("Ex Wavelength", "nm", "Counts", 200), true, "Wavelength", "Counts"});
    cases.push_back({"other unit", titled("Em Wavelength", "A", "Counts", 100), false, "Em Wavelength", "Counts"});
    // The unit differs just as in the row above, but with code 5000 instead of 100 the mismatch is
    // no bar.
    cases.push_back({"time scan other unit", titled("Em Wavelength", "ps", "Counts", 5000), true, "Em Wavelength", "Counts"});
    // A refused scan must leave the container's titles as they were, so both stay at their first
    // values.
    cases.push_back({"other title", titled("Time", "nm", "Counts", 200), false, "Em Wavelength", "Counts"});
    // Differing y titles do not keep a scan out. The container blanks its y title instead, since
    // no single title fits both members.
    cases.push_back({"other y title", titled("Em Wavelength", "nm", "Intensity", 200), true, "Em Wavelength", ""});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh container, because a title rewritten by one IsCompatible call
        // would change the outcome of the next.
        TMeasContainer container("c", 1000, "Multiple Scans");
        // The first scan gives the empty container its titles and unit; these are what the
        // candidate is compared with.
        container.AddScan(titled("Em Wavelength", "nm", "Counts", 200));
        EXPECT_EQ(container.IsCompatible(*c.scan), c.compatible);
        EXPECT_EQ(container.GetXTitle(), c.xTitleAfter);
        EXPECT_EQ(container.GetYTitle(), c.yTitleAfter);
    }
}

TEST(Container, CanJoinTypeCodeByFamily)
{
    struct Case {
        int32_t container, code;
        bool joins;
    };
    // The pairs sit at the edges of the two families. A container at 1000 takes 1400 but neither
    // 999 nor 1500; one at 1510 takes 1600 but neither 1601 nor 1300. The exact code need not
    // match, as 1300 accepting 1000 shows.
    const std::vector<Case> cases = {
        {1000, 1400, true}, {1000, 1500, false}, {1000, 999, false}, {1300, 1000, true},
        {1510, 1520, true}, {1510, 1600, true},  {1510, 1601, false}, {1510, 1300, false},
        {1500, 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.container << " + " << c.code);
        TMeasContainer container("c", c.container, "");
        EXPECT_EQ(container.CanJoinTypeCode(c.code), c.joins);
        EXPECT_EQ(container.IsSpectralContainer(), c.container < 1500);
    }
}

TEST(Container, RangesOverMembers)
{
    TMeasContainer c("c", 1500, "Multiple Scans");
    // With no members the minimum stays at a huge positive value and the maximum at a huge
    // negative one, so the range is inverted and any ordinary member value replaces both ends.
    c.UpdateXRange();
    EXPECT_EQ(c.GetXMin(), 1e38f);
    EXPECT_EQ(c.GetXMax(), -1e38f);
    EXPECT_EQ(c.GetMinStep(), 1e38f);
    c.UpdateYRange();
    // The empty y range uses infinities where the x range uses 1e38, so code testing for "no range
    // yet" cannot share one constant between the axes.
    EXPECT_EQ(c.GetYMin(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(c.GetYMax(), -std::numeric_limits<float>::infinity());
    int32_t first, last, step;
    c.GetChannelRange(first, last, step);
    // An empty container reports first above last, so a loop from first to last runs zero times.
    EXPECT_GT(first, last);
    EXPECT_FALSE(c.HasUniformStep());

    // Ranges beyond the old 10000 sentinels: a late first channel and a
    // data range wholly above 10000.
    auto a = TTestScan::make("a", 20000, 2, {20000, 30000, 25000}); // channels 10000..10002
    auto b = TTestScan::make("b", 30000, 1, {15000, 12000});        // channels 30000..30001
    // Each scan works out its own y range before joining; the container's range is checked against
    // their union further down.
    a->UpdateYRange();
    b->UpdateYRange();
    c.AddScan(std::move(a));
    c.AddScan(std::move(b));
    c.UpdateXRange();
    EXPECT_EQ(c.GetXMin(), 20000);
    // Scan a ends at 20000 + 2 * 2 = 20004 and b at 30000 + 1 * 1 = 30001, so the maximum comes
    // from b while the minimum comes from a.
    EXPECT_EQ(c.GetXMax(), 30001);
    EXPECT_EQ(c.GetMinStep(), 1);
    c.UpdateYRange();
    EXPECT_EQ(c.GetYMin(), 12000);
    EXPECT_EQ(c.GetYMax(), 30000);
    c.GetChannelRange(first, last, step);
    // Channels are x divided by the scan's own step: a starts at 20000 / 2 = 10000 and b at 30000
    // / 1 = 30000. The lower one wins although b has the finer step.
    EXPECT_EQ(first, 10000);
    EXPECT_EQ(last, 30001);
    EXPECT_EQ(step, 1);
    // The members' steps are 2 and 1, so one step cannot describe them both.
    EXPECT_FALSE(c.HasUniformStep());
}

TEST(Container, InsertScanAddsOrInsertsCompatibleScansWithTraces)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    auto* c = new TMeasContainer("c", 1500, "Multiple Scans");
    c->CreatePlotWindow();
    FakePlotWindow& w = windows.window(0);
    // Drops what CreatePlotWindow recorded, so that the list compared below holds the calls made
    // by InsertScan and nothing else.
    w.calls.clear();

    EXPECT_TRUE(c->InsertScan(0, TTestScan::make("a", 0, 1, {1, 2})));
    // An index past the end is not an error: 5 with one scan present appends, and the window is
    // told through AddTrace at position 1.
    EXPECT_TRUE(c->InsertScan(5, TTestScan::make("b", 2, 0.5f, {1, 2, 3})));
    // Index 1 lies inside the two scans present, so this is a true insertion and b moves from 1 to
    // 2. The window gets InsertTrace, not AddTrace, to shift its traces the same way.
    EXPECT_TRUE(c->InsertScan(1, TTestScan::make("m", 1, 1, {1})));
    auto odd = TTestScan::make("odd", 0, 1, {1});
    odd->SetAxisTitles("Temperature", "K", "");
    // The title and unit clash with the members already present, so the scan is refused. The
    // checks below show that neither the scan list nor the window changed.
    EXPECT_FALSE(c->InsertScan(0, std::move(odd)));

    EXPECT_EQ(descriptions(*c), (std::vector<std::string>{"a", "m", "b"}));
    // A recorded trace call lists position, description, point count, step and first x: "b 3 0.5
    // 2" is three points from 2 in steps of 0.5.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"AddTrace 0 a 2 1 0", "AddTrace 1 b 3 0.5 2",
                                                 "InsertTrace 1 m 1 1 1"}));
    EXPECT_EQ(dynamic_cast<TSingleMeas&>(c->GetScan(1)).GetContainer(), c);
    // InsertScan keeps the x range current without a call to UpdateXRange. The end comes from b: 2
    // + 2 * 0.5 = 3.
    EXPECT_EQ(c->GetXMax(), 3);
}

TEST(Container, AddScanAndShowCreatesLiveWindowOnce)
{
    struct Case {
        vexa::ScanFamily family;
        vexa::PlotWindowKind kind;
        std::string caption;
    };
    const std::vector<Case> cases = {
        {vexa::ScanFamily::TimeScan, vexa::PlotWindowKind::Lifetime, "run"},
        {vexa::ScanFamily::Other, vexa::PlotWindowKind::Spectral, "run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ScriptedUi ui;
        FakePlotWindowFactory windows;
        auto* container = new TMeasContainer("run", 1500, "Multiple Scans");
        auto first = TTestScan::make("decay", 5, 0.25f, std::vector<float>(8));
        // The first scan's family picks the window kind here. Both cases use container code 1500,
        // yet family Other gets a Spectral window, unlike CreatePlotWindow, which follows the
        // container code.
        first->setFamily(c.family);
        container->AddScanAndShow(std::move(first));
        container->AddScanAndShow(TTestScan::make("second", 0, 1, std::vector<float>(3)));
        // The second AddScanAndShow has to reuse the window opened by the first.
        ASSERT_EQ(windows.windows.size(), 1u);
        FakePlotWindow& w = windows.window(0);
        EXPECT_EQ(w.kind, c.kind);
        EXPECT_TRUE(w.live);
        EXPECT_EQ(w.caption, c.caption);
        EXPECT_EQ(container->GetDescription(), c.caption);
        // The order matters: axes and the first trace are set up before live mode is switched on,
        // and the later scan adds its trace without repeating either step.
        EXPECT_EQ(w.calls, (std::vector<std::string>{"SetupAxes", "InitTrace 0 decay 8 0.25 5",
                                                     "SetLiveMode", "InitTrace 1 second 3 1 0"}));
        EXPECT_EQ(container->GetXMin(), 0);
        // The range spans both scans: decay ends at 5 + 7 * 0.25 = 6.75, while the second scan
        // supplies the minimum of 0.
        EXPECT_EQ(container->GetXMax(), 6.75f);
    }
}

TEST(Container, PlotWindowKindFollowsContainerCode)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    // Code 1050 opens a Lifetime window although it lies below 1500, so the window kind is not
    // decided by a simple "below 1500" range. Widening the match to a range would break that row.
    const std::vector<std::pair<int32_t, vexa::PlotWindowKind>> cases = {
        {1000, vexa::PlotWindowKind::Spectral}, {1100, vexa::PlotWindowKind::Spectral},
        {1200, vexa::PlotWindowKind::Spectral}, {1300, vexa::PlotWindowKind::Spectral},
        {1400, vexa::PlotWindowKind::Spectral}, {1500, vexa::PlotWindowKind::Lifetime},
        {1050, vexa::PlotWindowKind::Lifetime}, {1520, vexa::PlotWindowKind::Lifetime},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        auto* c = new TMeasContainer("name", cases[i].first, "Multiple Scans");
        c->CreatePlotWindow();
        // The factory lives outside the loop and keeps its windows, so the window of case i is
        // found at index i.
        FakePlotWindow& w = windows.window(i);
        EXPECT_EQ(w.kind, cases[i].second);
        EXPECT_FALSE(w.live);
        EXPECT_EQ(w.caption, "name");
        c->SetDescription("renamed");
        // Changing the type name refreshes the caption as well, and the caption still shows the
        // description. That is why the same SetCaption call is expected twice.
        c->SetTypeName("Time Scan");
        EXPECT_EQ(w.calls, (std::vector<std::string>{"LoadTraces", "SetCaption renamed",
                                                     "SetCaption renamed"}));
    }
}

TEST(Container, LivePassesPrepareEveryTraceThenEnd)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    auto* c = new TMeasContainer("c", 1000, "Multiple Scans");
    c->AddScan(TTestScan::make("a", 0, 1, {1}));
    c->AddScan(TTestScan::make("b", 0, 1, {1}));
    c->UpdateLivePlotForPass(1, 3); // no window yet: nothing
    c->CreatePlotWindow();
    // Removes the LoadTraces entry left by opening the window, leaving the calls of one pass.
    windows.window(0).calls.clear();
    c->UpdateLivePlotForPass(1, 3);
    // The two pass numbers are handed through unchanged. Each trace is prepared once, in index
    // order, and the pass is ended once for the whole window after the last trace.
    EXPECT_EQ(windows.window(0).calls,
              (std::vector<std::string>{"PrepareScanPass 0 1 3", "PrepareScanPass 1 1 3",
                                        "EndScanPass 1 3"}));
}

TEST(Container, SplitMakesOneContainerPerScanCopy)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    TMeasContainer source("run", 1000, "Multiple Scans");
    source.AddScan(TTestScan::make("a", 0, 1, {1, 2}, "Emission Scan"));
    source.AddScan(TTestScan::make("b", 0, 1, {3}, "Excitation Scan"));
    const auto parts = source.SplitIntoContainers();
    ASSERT_EQ(parts.size(), 2u);
    // A part is named after its scan with the source container in brackets, so parts of different
    // sources remain distinguishable.
    EXPECT_EQ(parts[0]->GetDescription(), "a (run)");
    EXPECT_EQ(parts[1]->GetDescription(), "b (run)");
    // The type name comes from the scan, while the type code checked next is still the source
    // container's 1000.
    EXPECT_EQ(parts[1]->GetTypeName(), "Excitation Scan");
    EXPECT_EQ(parts[0]->GetTypeCode(), 1000);
    ASSERT_EQ(parts[1]->ScanCount(), 1);
    // The part must own a copy. Sharing the scan would tie two containers to one object, and the
    // source has to keep both of its scans.
    EXPECT_NE(&parts[1]->GetScan(0), &source.GetScan(1));
    EXPECT_EQ(dynamic_cast<TScan&>(parts[1]->GetScan(0)).Data(), std::vector<float>{3});
    // Two parts give two windows; the source never had one, so none of these is its own.
    EXPECT_EQ(windows.windows.size(), 2u);
    EXPECT_EQ(source.ScanCount(), 2);
}

TEST(Container, CountsDecaysAndFitSets)
{
    using F = vexa::ScanFamily;
    struct Case {
        const char* name;
        std::vector<std::pair<F, std::string>> members;
        int decays;
        bool fitSet;
    };
    // A decay needs both the right family and the right name. In the "decays" row two of four
    // count: the instrument response is excluded by its name and the last member by its family. A
    // fit curve without residuals does not make a fit set.
    const std::vector<Case> cases = {
        {"empty", {}, 0, false},
        {"decays", {{F::TimeScan, "Time Scan"}, {F::TimeScan, "LP Time Scan"},
                    {F::TimeScan, "Instrument Response Time Scan"}, {F::Other, "Time Scan"}}, 2, false},
        {"fit set", {{F::TimeScan, "Kinetic Scan"}, {F::FitCurve, "Exponential Fit Time Scan"},
                     {F::FitResiduals, "Weighted Residuals Time Scan"}}, 1, true},
        {"no residuals", {{F::TimeScan, "Anisotropy Time Scan"}, {F::FitCurve, "x"}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMeasContainer container("c", 1500, "Multiple Scans");
        for (const auto& [family, name] : c.members)
            container.AddScan(familyScan(family, name));
        EXPECT_EQ(container.CountDecays(), c.decays);
        EXPECT_EQ(container.HasFitSet(), c.fitSet);
    }
}

TEST(Container, CopyContainerKeepsIdentityButNoScansOrFile)
{
    ScriptedUi ui;
    TMeasContainer source("run", 1500, "Multiple Scans");
    source.SetComment("note");
    source.AddScan(TTestScan::make("a", 2, 1, {1, 2}));
    source.UpdateXRange();
    // Both flags are set by hand so that the checks below can tell a copy that resets them from
    // one that never had them set.
    source.Saved = true;
    source.HasFile = true;
    auto copy = CopyContainer(source);
    EXPECT_EQ(copy->GetDescription(), "run");
    // The type string is the type name with "QAZ " in front.
    EXPECT_EQ(copy->GetTypeString(), "QAZ Multiple Scans");
    EXPECT_EQ(copy->GetTypeCode(), 1500);
    EXPECT_EQ(copy->GetComment(), "note");
    // The x range is carried over although the scans are not: 2 + 1 * 1 = 3 comes from a scan the
    // copy does not hold. It stands until the range is worked out again.
    EXPECT_EQ(copy->GetXMax(), 3);
    EXPECT_EQ(copy->GetXTitle(), source.GetXTitle());
    EXPECT_EQ(copy->ScanCount(), 0);
    EXPECT_FALSE(copy->Saved);
    EXPECT_FALSE(copy->HasFile);
    EXPECT_EQ(copy->GetFileName(), "");
}

TEST(OpenFiles, JoinsFilesOfOneCodeInFileOrder)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    std::vector<std::string> paths = {savedFile("j1.fl", 1500, {"a", "b"}),
                                      savedFile("j2.fl", 1500, {"c"}),
                                      savedFile("j3.fl", 1500, {"d", "e"})};
    // The second file holds one scan, renamed "j2" when it was saved, hence "j2" and not "c" in
    // the joined list.
    const auto shown = OpenMeasurementFiles(paths, true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->GetDescription(), "Multi Scan");
    EXPECT_EQ(shown[0]->GetTypeName(), "Multiple Scans");
    EXPECT_EQ(shown[0]->GetTypeCode(), 1500);
    EXPECT_EQ(descriptions(*shown[0]), (std::vector<std::string>{"a", "b", "j2", "d", "e"}));
    // A scan taken over from another file's container must point to its new container; one still
    // pointing to the old one would refer to the wrong owner.
    EXPECT_EQ(dynamic_cast<TSingleMeas&>(shown[0]->GetScan(2)).GetContainer(), shown[0]);
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.window(0).kind, vexa::PlotWindowKind::Lifetime);
    // The traces are loaded once, after joining, rather than once per file.
    EXPECT_EQ(windows.window(0).calls, std::vector<std::string>{"LoadTraces"});
}

TEST(OpenFiles, MixedCodesOpenSeparatelyAndLastIsRedrawn)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    std::vector<std::string> paths = {savedFile("m1.fs", 1000, {"a"}),
                                      savedFile("m2.fl", 1500, {"b", "c"})};
    // Joining is requested, but codes 1000 and 1500 differ, so each file keeps its own container
    // and window.
    const auto shown = OpenMeasurementFiles(paths, true);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->GetDescription(), "m1");
    EXPECT_EQ(windows.window(0).kind, vexa::PlotWindowKind::Spectral);
    EXPECT_EQ(windows.window(0).calls, std::vector<std::string>{"LoadTraces"});
    // The extra Redraw goes to the last window alone; the first one above gets just its
    // LoadTraces.
    EXPECT_EQ(windows.window(1).calls, (std::vector<std::string>{"LoadTraces", "Redraw"}));
    EXPECT_TRUE(shown[1]->Saved);
    EXPECT_TRUE(shown[1]->HasFile);
}

TEST(OpenFiles, BadPathStopsTheWholeOpenAndLeavesTheList)
{
    struct Case {
        const char* name;
        std::string bad;
        std::string message;
    };
    const std::string folder = tempPath("");
    const std::string foreign = tempPath("foreign.fl");
    writeFile(foreign, "not a measurement");
    const std::string unknown = tempPath("unknown.fl");
    // This file has a well-formed header and no scans, so its code is all that can be objected to.
    // 1600 is accepted as a scan code by a 1510 container, yet it is not a known container code.
    writeFile(unknown, containerFile({"Multiple Scans", 1600, "", 0, 0, "", "", 0, 0, ""}, 0, {}));
    const std::vector<Case> cases = {
        {"missing", folder + "nothing.fl", "File " + folder + "nothing.fl File Not Found"},
        {"foreign", foreign, "File " + foreign + " is not a valid measurement file"},
        {"unknown code", unknown,
         "File " + unknown + " has an unknown measurement type 1600. It is not a valid measurement file."},
    };
    const std::string good = savedFile("good.fl", 1500, {"a"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        FakePlotWindowFactory windows;
        // The bad path stands between two good ones, which shows that the good file ahead of it is
        // not opened either.
        std::vector<std::string> paths = {good, c.bad, good};
        try {
            OpenMeasurementFiles(paths, false);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // The list is changed even though the call throws: the offending entry is gone and the
        // rest keep their order, so the same list can be passed again.
        EXPECT_EQ(paths, (std::vector<std::string>{good, good}));
        EXPECT_TRUE(windows.windows.empty());
        // The error reaches the caller as an exception and is not also shown, so the caller
        // decides how to report it.
        EXPECT_TRUE(ui.messages().empty());
    }
}

TEST(OpenFiles, DamagedFileCostsOnlyItself)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    const std::string damaged = tempPath("damaged.fl");
    const std::string whole = readFile(savedFile("damaged.fl", 1500, {"x", "y"}));
    // Cutting three bytes leaves the start of the file intact. It therefore passes the checks that
    // would stop the whole open and fails later, while its contents are read.
    writeFile(damaged, whole.substr(0, whole.size() - 3));
    std::vector<std::string> paths = {savedFile("ok1.fl", 1500, {"a"}), damaged,
                                      savedFile("ok2.fl", 1500, {"b"})};
    for (bool join : {false, true}) {
        SCOPED_TRACE(join);
        ui.clear();
        windows.windows.clear();
        // Both rounds use the same list. A file that fails while loading stays in it, unlike a bad
        // path, so the second round reports the file again.
        const auto shown = OpenMeasurementFiles(paths, join);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text,
                  QString::fromStdString("File " + damaged + " failed to load.\nRead beyond end of file"));
        EXPECT_EQ(ui.messages()[0].caption, "Load measurement");
        std::vector<std::string> all;
        for (TMeasContainer* c : shown)
            for (const std::string& d : descriptions(*c))
                all.push_back(d);
        EXPECT_EQ(all, (std::vector<std::string>{"ok1", "ok2"}));
        // The two good files share code 1500, so with join they form one container, even though a
        // damaged file stood between them.
        EXPECT_EQ(shown.size(), join ? 1u : 2u);
    }
}

TEST(OpenFiles, RecordsAtOddsWithTheirLayoutFailToLoad)
{
    // A plain spectral record (code 100) of three points.
    const MeasFields f{"Correction Emission Scan", 100, "", 300, 302, "Wavelength", "nm", 2, 8, "Counts"};
    const std::string tail = Bytes().i32(110).f32(0.25f).i32(2).nul("")
                                 .append(armRecord(0, 0, 1, 0, "", std::nullopt)).f32(0).nul("").str();
    const std::string record = scanRecord(f, "c", 3, 1, tail, {{2, 8, 4}});
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end: 28 characters, the zero, then CR LF make 31.
    const std::string typeEnd = std::string("QAZ Correction Emission Scan\0\r\n", 31);
    // The byte edits below rely on this exact start, so the test stops here if the record is laid
    // out differently.
    ASSERT_EQ(record.compare(0, typeEnd.size(), typeEnd), 0);

    // An LF inside the type string: the class is chosen by the int32 after
    // it (100), while the record's own code (200) comes after the two zero
    // bytes that stand where CR LF belongs. Read as it stood, the scan read
    // no data and opened with 2^31 - 1 points.
    MeasFields g = f;
    g.typeName = "A";
    g.code = 200;
    std::string lfInType = scanRecord(g, "d", 0x7fffffff, 1, tail, {});
    // The eight bytes replaced are "QAZ A", the zero and CR LF. Ten go in: "QAZ A", LF and the
    // int32 100, stored as one non-zero byte and three zeros. The first zero ends the string and
    // the other two fall where CR LF should be.
    lfInType.replace(0, 8, std::string("QAZ A\n") + Bytes().i32(100).str());
    // CR LF replaced by other bytes that end in LF, so that the peek finds the
    // record's own code.
    std::string badLineEnd = record;
    // Two bytes replace two bytes at offset 29, so everything after the type string keeps its
    // place and the line end is the sole difference.
    badLineEnd.replace(typeEnd.size() - 2, 2, "X\n");

    struct Case {
        const char* name;
        std::string scan;
    } cases[] = {{"line feed in the type string", lfInType}, {"no CR LF after the type string", badLineEnd}};
    const MeasFields container{"Multiple Scans", 1000, "", 0, 0, "", "", 0, 100, ""};
    const std::string good = tempPath("layout-good.fs");
    // The good file carries the unaltered record, which proves that the hand-built layout loads
    // and that the failures come from the edits.
    writeFile(good, containerFile(container, 1, {record}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        FakePlotWindowFactory windows;
        const std::string bad = tempPath("layout-bad.fs");
        writeFile(bad, containerFile(container, 1, {c.scan}));
        expectOnlyFirstFailsToLoad(ui, bad, good);
    }
}

TEST(OpenFiles, AnyExceptionWhileOpeningCostsOnlyThatFile)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    const std::string first = savedFile("throws.fl", 1500, {"a", "b", "c"});
    const std::string second = savedFile("fine.fl", 1500, {"d"});
    // One exception comes from the standard library and one from the program, so the open must
    // cope with both and not just with file errors.
    for (const std::function<void()>& raise : std::vector<std::function<void()>>{
             [] { throw std::bad_alloc(); }, [] { throw vexa::EInvalidOp(); }}) {
        ui.clear();
        // The converter is a hook that outlasts this block, and the lambda refers to the local
        // raise. It picks its file by scan count: three scans raise, while the one-scan file gets
        // a null result and opens unconverted.
        vexa::setMapConverter([&](const TMeasContainer& c) -> std::unique_ptr<TMeasContainer> {
            if (c.ScanCount() == 3)
                raise();
            return nullptr;
        });
        expectOnlyFirstFailsToLoad(ui, first, second);
        // Must be undone before raise goes away; left in place, the hook would call through a dead
        // reference and affect later tests.
        vexa::setMapConverter(nullptr);
    }
}

TEST(OpenFiles, ConvertibleContainerOpensAsItsMap)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    vexa::setMapConverter([](const TMeasContainer& c) -> std::unique_ptr<TMeasContainer> {
        if (c.ScanCount() < 3)
            return nullptr;
        auto map = std::make_unique<TMeasContainer>("map of " + c.GetDescription(), 1500, "Time Scan");
        return map;
    });
    std::vector<std::string> paths = {savedFile("three.fl", 1500, {"a", "b", "c"}),
                                      savedFile("one.fl", 1500, {"d"})};
    const auto shown = OpenMeasurementFiles(paths, false);
    // Reset ahead of the assertions, because a failed ASSERT leaves the test at once and would
    // keep the converter installed for the tests that follow.
    vexa::setMapConverter(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->GetDescription(), "map of three");
    // The map counts as saved although it was built in memory, since it stands for a file just
    // opened.
    EXPECT_TRUE(shown[0]->Saved);
    EXPECT_EQ(shown[1]->GetDescription(), "one");
}

TEST(SaveFile, SingleScanTakesFileNameBeforeFirstDot)
{
    ScriptedUi ui;
    FakePlotWindowFactory windows;
    auto* c = new TMeasContainer("", 1500, "Multiple Scans");
    c->AddScan(TTestScan::make("decay", 0, 1, {1, 2}));
    c->CreatePlotWindow();
    windows.window(0).calls.clear();
    const std::string path = tempPath("run.1.fl");
    c->SaveAs(path);
    // The names are cut differently: the container loses just the last extension, "run.1.fl" to
    // "run.1", while the scan stops at the first dot and becomes "run".
    EXPECT_EQ(c->GetDescription(), "run.1");
    EXPECT_EQ(c->GetScan(0).GetDescription(), "run");
    EXPECT_EQ(c->GetFileName(), path);
    EXPECT_TRUE(c->Saved);
    // The window follows the save: caption first, then the trace label, then the annotation is
    // erased and drawn anew with the new names in place.
    EXPECT_EQ(windows.window(0).calls,
              (std::vector<std::string>{"SetCaption run.1", "SetTraceLabel 0 run", "EraseAnnotation",
                                        "DrawAnnotation"}));

    TMeasContainer back("", 1500, "");
    back.LoadFromFile(path);
    EXPECT_EQ(back.GetScan(0).GetDescription(), "run");
}

// Recovery copies of a container: a file held goes when the operator saves
// the container and when the container goes; a file another container
// takes, or that is renamed on disk, goes with its new holder or new name.
TEST(SaveFile, RecoveryFilesGoWithTheSaveOrTheContainer)
{
    ScriptedUi ui;
    auto touch = [](const std::string& name) {
        const std::string path = tempPath(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f)
            std::fclose(f);
        return path;
    };
    // F_OK asks whether the path exists and nothing about permissions.
    auto exists = [](const std::string& path) { return ::access(path.c_str(), F_OK) == 0; };

    // Saved by the operator: the copy goes, the saved file stays.
    const std::string copy = touch("copy.tmp");
    auto saved = std::make_unique<TMeasContainer>("", 1500, "Multiple Scans");
    saved->AddScan(TTestScan::make("decay", 0, 1, {1, 2}));
    saved->HoldRecoveryFile(copy);
    const std::string target = tempPath("kept.fl");
    ASSERT_TRUE(saved->SaveAs(target));
    EXPECT_FALSE(exists(copy));
    // The container goes while its saved file stays: deletion on destruction applies to recovery
    // files, not to the file it was saved in.
    saved.reset();
    EXPECT_TRUE(exists(target));

    // Taken by a later container: the first one leaves it when it goes.
    const std::string shared = touch("shared.tmp");
    auto first = std::make_unique<TMeasContainer>("", 1500, "");
    auto second = std::make_unique<TMeasContainer>("", 1500, "");
    first->HoldRecoveryFile(shared);
    // A path has one holder at a time, so holding it here takes it from first. If both kept it,
    // the first to go would delete a file the other still relies on.
    second->HoldRecoveryFile(shared);
    first.reset();
    EXPECT_TRUE(exists(shared));
    second.reset();
    EXPECT_FALSE(exists(shared));

    // Renamed on disk: the holder deletes the new name; released: nothing.
    const std::string before = touch("before.tmp"), after = touch("after.tmp");
    auto moved = std::make_unique<TMeasContainer>("", 1500, "");
    moved->HoldRecoveryFile(before);
    // The call names no container; the holder is found by its path. It changes the record and does
    // not touch the disk, which is why both files were created beforehand and "before" still
    // exists afterwards.
    TMeasContainer::MoveRecoveryFile(before, after);
    moved.reset();
    EXPECT_TRUE(exists(before));
    EXPECT_FALSE(exists(after));
    auto released = std::make_unique<TMeasContainer>("", 1500, "");
    released->HoldRecoveryFile(before);
    // After release the container forgets its files without deleting them.
    released->ReleaseRecoveryFiles();
    released.reset();
    EXPECT_TRUE(exists(before));
}

TEST(SaveFile, FailedSaveAsKeepsTheLastGoodFileAndNames)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    FakePlotWindowFactory windows;
    const std::string good = savedFile("last-good.fl", 1500, {"a"});
    auto* c = new TMeasContainer("", 1500, "");
    c->LoadFromFile(good);
    c->CreatePlotWindow();
    windows.window(0).calls.clear();
    c->SaveAs(tempPath("no/such/folder/other.fl"));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
    // The failed target must not replace the remembered file name, or the next Save would go to a
    // folder that does not exist.
    EXPECT_EQ(c->GetFileName(), good);
    EXPECT_EQ(c->GetDescription(), "last-good");
    EXPECT_EQ(c->GetScan(0).GetDescription(), "last-good");
    EXPECT_TRUE(c->HasFile);
    // No caption or label call may reach the window, since none of the names changed.
    EXPECT_TRUE(windows.window(0).calls.empty());
    // The next Save still goes to the file that exists.
    QFile::remove(QString::fromStdString(good));
    // The good file was deleted just above, so its presence afterwards can come only from this
    // Save having written it again.
    c->Save();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(good)));
    EXPECT_EQ(ui.messages().size(), 1u);
}

TEST(SaveFile, DescriptionsFromAnyFileNameCanBeSavedAgain)
{
    struct Case {
        std::string name; // as the file system spells it
        std::string description; // Latin-1
    };
    // A character with no Latin-1 spelling becomes one underscore, as do ":" and "?". The lambda
    // gives one and the last two characters give two, while the accented letters keep their
    // Latin-1 byte. The literal with \xE9 is split because the following "e" would otherwise be
    // read as part of the escape.
    const Case cases[] = {
        {"Zerfall_\u00e4rger_\u03bb450_\u86cd\u5149", "Zerfall_\xE4rger__450___"},
        {"donn\u00e9es", "donn\xE9" "es"},
        {"run 10:30?", "run 10_30_"},
    };
    ScriptedUi ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TMeasContainer m("", 1500, "Multiple Scans");
        m.AddScan(TTestScan::make("a", 0, 1, {1}));
        // A second scan keeps the single-scan renaming out of this test, which concerns the
        // container's description.
        m.AddScan(TTestScan::make("b", 0, 1, {1}));
        const std::string path = tempPath(c.name + ".fl");
        m.SaveAs(path);
        EXPECT_TRUE(m.Saved);
        EXPECT_EQ(m.GetDescription(), c.description);
        EXPECT_EQ(m.ProposedFileName(), c.description);
        TMeasContainer back("", 1500, "");
        back.LoadFromFile(path);
        EXPECT_EQ(back.GetDescription(), c.description);
        // Saved again under the name it proposes, as Save As offers it.
        m.SaveAs(tempPath(vexa::pathFromQString(QString::fromLatin1(m.ProposedFileName())) + ".fl"));
        EXPECT_TRUE(m.Saved);
        EXPECT_EQ(m.GetDescription(), c.description);
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST(SaveFile, NameThatIsNotUtf8OpensButIsNeverSavedAsAnotherFile)
{
    // The save file takes its name as text, in which these bytes have no
    // spelling: the write would land in a file of another name.
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    // A lone E9 byte followed by "c" is not valid UTF-8. The literal is split so that "c" is not
    // taken as another hex digit.
    const std::string path = tempPath("d\xE9" "c.fl");
    // The file is saved under an ordinary name and renamed through the system call, because saving
    // directly to this name is what the program refuses.
    ASSERT_EQ(std::rename(savedFile("latin1.fl", 1500, {"a", "b"}).c_str(), path.c_str()), 0);
    const std::string before = readFile(path);
    TMeasContainer c("", 1500, "");
    c.LoadFromFile(path);
    EXPECT_EQ(c.GetDescription(), "d_c");
    EXPECT_EQ(c.ScanCount(), 2);
    // Loading marks the container as saved, so the flag is cleared here to make the later check of
    // it meaningful.
    c.Saved = false;
    c.Save();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
    EXPECT_TRUE(ui.messages()[0].text.contains("is not valid text. Save the measurement under another name.\nFile: "));
    EXPECT_FALSE(c.Saved);
    EXPECT_EQ(readFile(path), before);
    // Nor was the name the interface shows for it written.
    EXPECT_EQ(readFile(tempPath("d\xEF\xBF\xBD" "c.fl")), "<missing>");
    std::remove(path.c_str()); // the temporary folder cannot name it
}

TEST(SaveFile, FailedSaveLeavesTheOldFileWhole)
{
    ScriptedUi ui;
    const std::string path = savedFile("keep.fl", 1500, {"a", "b"});
    const std::string before = readFile(path);

    TMeasContainer c("", 1500, "Multiple Scans");
    c.AddScan(TTestScan::make("a", 0, 1, {1, 2}));
    // The broken scan comes second, after a sound one, so a writer going in scan order fails with
    // output already produced, and the old file must still survive.
    auto broken = TTestScan::make("b", 0, 1, {1, 2, 3});
    broken->Data().resize(1); // fewer values than its point count
    c.AddScan(std::move(broken));
    // Inconsistent data is thrown to the caller, whereas the input and output errors tested below
    // are shown in a message and not thrown.
    EXPECT_THROW(c.SaveAs(path), vexa::Exception);
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(c.Saved);
    EXPECT_FALSE(c.HasFile);
}

TEST(SaveFile, InputOutputErrorIsShownAndStateKept)
{
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    TMeasContainer c("", 1500, "Multiple Scans");
    c.AddScan(TTestScan::make("a", 0, 1, {1}));
    // The parent folder does not exist, so the file cannot even be created and the system answers
    // "No such file or directory".
    const std::string missing = tempPath("no/such/folder/x.fl");
    c.SaveAs(missing);
    ASSERT_EQ(ui.messages().size(), 1u);
    // The system's reason, and the file it was about.
    EXPECT_EQ(ui.messages()[0].text, "No such file or directory\nFile: " + QString::fromStdString(missing));
    EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
    EXPECT_EQ(ui.messages()[0].icon, vexa::MsgIcon::Error);
    EXPECT_FALSE(c.Saved);
    EXPECT_FALSE(c.HasFile);

    ui.clear();
    TMeasContainer unnamed("", 1500, "Multiple Scans");
    unnamed.Save(); // no description: nothing happens
    EXPECT_TRUE(ui.messages().empty());
}

TEST(SaveFile, FailedWriteShowsTheSystemsTextAndKeepsTheOldFile)
{
    // A small file fails when the save file is closed, a large one while its
    // data are written; either way the message is the system's own.
    for (const size_t points : {size_t{8}, size_t{200000}}) {
        SCOPED_TRACE(points);
        ScriptedUi ui;
        ui.setAutoAnswerMessages(true);
        // Saved afresh in each round and before the limit applies, so the old file is whole when
        // the failing write starts.
        const std::string path = savedFile("full.fl", 1500, {"a"});
        const std::string before = readFile(path);
        TMeasContainer c("", 1500, "Multiple Scans");
        c.AddScan(TTestScan::make("big", 0, 1, std::vector<float>(points, 1.0f)));
        {
            // The limit has its own block so that it ends right after SaveAs, before the test
            // reads files or the next round saves one.
            const FileSizeLimit limit(64);
            c.SaveAs(path);
        }
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text,
                  QString::fromLatin1(std::strerror(EFBIG)) + "\nFile: " + QString::fromStdString(path));
        EXPECT_EQ(ui.messages()[0].caption, "Cannot Save File");
        EXPECT_EQ(readFile(path), before);
        EXPECT_FALSE(c.Saved);
    }
}

TEST(SaveFile, ReadOnlyFileOpensButIsNotOverwritten)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes every file";
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    const std::string path = savedFile("readonly.fl", 1500, {"a"});
    // This removes write permission from the file but not from its folder, where the system could
    // still let a new file be renamed over it. The refusal therefore has to rest on the file's own
    // mode.
    chmod(path.c_str(), 0444);
    const std::string before = readFile(path);
    TMeasContainer c("", 1500, "");
    c.LoadFromFile(path);
    // Cleared after loading, so that a Saved flag set by a refused save would show up at the end.
    c.Saved = false;
    c.Save();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Permission denied\nFile and/or Folder may be 'Read Only'");
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(c.Saved);
}

namespace {

// Sets or clears a file's immutable attribute (root on a file system that
// has it); false when it cannot.
bool setImmutable(const std::string& path, bool on)
{
    const int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    // The flags are asked for only when the open succeeded. Reading them also shows whether the
    // file system supports attributes at all.
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // The one bit is changed in the flags just read, so the file's other attributes are
        // written back as they were.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // The descriptor is closed on the failure paths too, and skipped only when the open itself
    // failed.
    if (fd >= 0)
        close(fd);
    return done;
}

} // namespace

TEST(SaveFile, UnwritableFileIsReportedWithTheSystemsOwnReason)
{
    // An immutable file is refused with "Operation not permitted", not with
    // a "Permission denied" the program made up.
    ScriptedUi ui;
    ui.setAutoAnswerMessages(true);
    const std::string path = savedFile("immutable.fl", 1500, {"a"});
    // The attribute goes on after the file has been saved, since it blocks writing from then on.
    if (!setImmutable(path, true))
        GTEST_SKIP() << "no immutable attribute here";
    const std::string before = readFile(path);
    TMeasContainer c("", 1500, "");
    c.LoadFromFile(path);
    c.Saved = false;
    c.Save();
    // Cleared before the first ASSERT, because an early return would leave a file that cannot be
    // deleted or written by a later run.
    setImmutable(path, false);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QString::fromLatin1(std::strerror(EPERM)) +
                                         "\nFile and/or Folder may be 'Read Only'\nFile: " +
                                         QString::fromStdString(path));
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(c.Saved);
}

