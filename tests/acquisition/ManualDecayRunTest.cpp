// The manual decay run without a widget: a fake card port, a plot window
// that keeps its traces, and the status window and the manual window as
// small recorders. A new window in each measurement mode, instrument
// response names, Add into a container of the same or of another channel
// count, an operator stop, the card calls that fail before the card starts
// and a card that does not start. Then once on the card library over the
// emulated card, through the binding's checked calls.

#include "FakeCardPort.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "TestSupport.h"
#include "acquisition/DecayAcquisition.h"
#include "acquisition/LifetimeCardPort.h"
#include "acquisition/ManualDecayRun.h"
#include "acquisition/StatusWindow.h"
#include "core/DecayPlot.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"
#include "hardware/StatusDisplay.h"
#include "hardware/TLifetimeDLL.h"
#include "hardware/TSigRateParams.h"
#include "instrument/World.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vexa::test {
namespace {

using Counts = std::vector<float>;

// A lifetime plot window without a widget: its traces as plain arrays.
class FakeDecayWindow : public PlotWindow, public DecayPlot {
public:
    // Takes ownership of the container, so `c` must come from the heap and nothing else may delete
    // it. It dies with this window.
    explicit FakeDecayWindow(TMeasContainer& c) : container(&c) {}

    void SetCaption(const std::string&) override {}
    // Creates the slot that the lifetime line calls fill later. Those calls do not grow the list,
    // so a line for a trace that was never added throws std::out_of_range.
    void InitTrace(int, const std::string&, int, float, float) override { traces.emplace_back(); }
    void SetTraceLabel(int, const std::string&) override {}
    void AddTrace(int, const float* values, const std::string&, int count, float, float) override
    {
        // Copies the points, so the trace keeps its values after the caller reuses its buffer for
        // the next read.
        traces.emplace_back(values, values + count);
    }
    void InsertTrace(int, const float*, const std::string&, int, float, float) override {}
    void LoadTraces() override {}
    void SetupAxes() override {}
    void SetLiveMode() override { live = true; }
    void EraseAnnotation() override {}
    void DrawAnnotation() override {}
    void Redraw() override {}
    void PrepareScanPass(int, int, int) override {}
    void EndScanPass(int, int) override {}
    bool Closed() const override { return false; }

    int TraceCount() const override { return static_cast<int>(traces.size()); }
    int TracePoints(int i) const override
    {
        // An index without a trace counts as zero points here, whereas AddLifetimeLine and
        // ReplaceLifetimeLine throw for it.
        return i >= 0 && i < TraceCount() ? static_cast<int>(traces[size_t(i)].size()) : 0;
    }
    void AddLifetimeLine(int i, const float* v, int n) override { traces.at(size_t(i)).assign(v, v + n); }
    void ReplaceLifetimeLine(int i, const float* v, int n) override
    {
        traces.at(size_t(i)).assign(v, v + n);
    }
    void DeleteLastTrace() override
    {
        if (!traces.empty())
            traces.pop_back();
    }
    void ClearLiveMode() override { live = false; }
    // Has the same effect as ClearLiveMode, so a test that finds `live` false knows the window was
    // released but not by which of the two calls.
    void DropFromRun() override { live = false; }
    void BringToFront() override {}
    void Invalidate() override {}
    void RefreshMenus() override {}
    void UpdateDataMenu() override {}
    int XScaleOption() const override { return 0; }
    void SetXStep(float) override {}
    void SetXRange(float, float) override {}
    void SetXRangeFromChannels(int, int) override {}
    void ResetXRange() override {}

    std::unique_ptr<TMeasContainer> container;
    std::vector<Counts> traces;
    // Starts true so that a false value after a run proves that the run itself ended the live
    // state.
    bool live = true;
};

// Makes itself the global plot window factory for as long as it exists and keeps the windows it
// hands out. As those windows own their containers, a container pointer in a run's result stays
// valid until this object is destroyed at the end of the test.
class FakeDecayWindows : public PlotWindowFactory {
public:
    FakeDecayWindows() { installPlotWindowFactory(this); }
    ~FakeDecayWindows() override { installPlotWindowFactory(nullptr); }
    PlotWindow* CreatePlotWindow(PlotWindowKind, TMeasContainer& container, const std::string&,
                                 bool) override
    {
        // Windows are held by pointer, so the address returned here survives later growth of the
        // vector.
        windows.push_back(std::make_unique<FakeDecayWindow>(container));
        return windows.back().get();
    }
    // In order of creation: back() is the newest window, and a size that has not changed shows
    // that a run opened none.
    std::vector<std::unique_ptr<FakeDecayWindow>> windows;
};

// Records the calls whose order the tests check. ShowAcqStatus and BringToFront leave no entry, so
// front() and back() refer to the recorded calls alone.
class FakeStatusWindow : public StatusWindow {
public:
    void SetTotalScans(int32_t total) override { calls.push_back("total " + std::to_string(total)); }
    void NextScan() override { calls.push_back("next"); }
    void ShowAcqStatus(const TLifetimeAcqStatus&) override {}
    void ClearStatus() override { calls.push_back("clear"); }
    void BringToFront() override {}
    void Hide() override { calls.push_back("hide"); }
    std::vector<std::string> calls;
};

class FakeManualView : public ManualDecayView {
public:
    void AddingFellBackToNew() override { ++fellBack; }
    void WindowReady(PlotWindow* window) override { readyWindows.push_back(window); }
    int fellBack = 0;
    std::vector<PlotWindow*> readyWindows;
};

// Copies a measurement's points for comparison with a literal. The cast to a reference throws
// std::bad_cast if the measurement is not a time scan, which fails the test rather than comparing
// nonsense.
Counts scanValues(const TMeasurement& m)
{
    const auto& scan = dynamic_cast<const TTimeScan&>(m);
    return Counts(scan.Data().begin(), scan.Data().end());
}

// The window a container is shown in, among the fake ones.
FakeDecayWindow* windowOf(const TMeasContainer* c)
{
    // Null for a null container as well as for one without a fake window, so callers assert on the
    // result before using it.
    return c ? dynamic_cast<FakeDecayWindow*>(c->GetPlotWindow()) : nullptr;
}

// Wires the fakes into the program's globals and gives each test a two-page card with four
// channels. Tests change the card's script or the scripted answers and then call run().
class ManualDecayRunTest : public ::testing::Test {
protected:
    ManualDecayRunTest()
    {
        installStatusDisplay(&display);
        currentStatusForm() = &status;
        card.setChannels(4, 0.5f);
        // Each block is one read with a page per emission arm. No block equals the final read, so
        // finding 10, 20, 30, 40 in a scan shows that it was filled from the last read and not
        // from an intermediate one.
        card.blocks = {{{1, 2, 3, 4}, {4, 3, 2, 1}}, {{5, 6, 7, 8}, {8, 7, 6, 5}}};
        card.final = {{10, 20, 30, 40}, {40, 30, 20, 10}};
    }
    // The globals are cleared in the destructor's body, which runs before the members are
    // destroyed, so they never point at a dead display or status window.
    ~ManualDecayRunTest() override
    {
        currentStatusForm() = nullptr;
        installStatusDisplay(nullptr);
    }

    // Does one complete run with a fresh ManualDecayRun. Null `addTo` asks for a new window. The
    // card's read count restarts, so a test can call this repeatedly, but the card's call log and
    // the recorders keep growing until the test clears them.
    ManualDecayResult run(int32_t mode, TMeasContainer* addTo = nullptr, bool irf = false)
    {
        sample.Mode = mode;
        ManualDecayInput input;
        input.paramSet = 1;
        input.sample = &sample;
        input.instrumentResponse = irf;
        input.addTo = addTo;
        display.beginMeasurement();
        card.reads = 0;
        return ManualDecayRun(card, status, view).Run(input);
    }
    std::string decayName(int number) const { return "Decay" + std::to_string(number); }

    ManualClock clock{0, 1};
    // Refers to `clock`, so it must be declared after it; members are destroyed in reverse order,
    // which removes this one first.
    ScopedClock scopedClock{clock};
    ScriptedUi ui;
    StatusTexts display;
    FakeInstrument instrument;
    FakeRunWindow runs;
    FakeDecayWindows windows;
    FakeCardPort card;
    FakeStatusWindow status;
    FakeManualView view;
    TFLSample sample{"\\Software\\Test\\Manual", 1};
};

// Goes through the three geometries. Modes 0 and 1 both store the first page and differ in the
// emission arm noted on the scan; mode 2 stores both pages as two scans of one container.
TEST_F(ManualDecayRunTest, NewWindowHoldsTheCardsLastHistogramInEachMode)
{
    struct Case {
        const char* what;
        int32_t mode;
        int32_t emArm;
        std::vector<Counts> decays; // the pages of the card's last read
    };
    const Case cases[] = {
        {"L1: emission arm 1, one page", 0, 1, {{10, 20, 30, 40}}},
        {"L2: emission arm 2, one page", 1, 2, {{10, 20, 30, 40}}},
        {"T: both arms from the two pages", 2, 1, {{10, 20, 30, 40}, {40, 30, 20, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card.calls.clear();
        status.calls.clear();
        runs.calls.clear();
        // The counter is static and carries over between runs and tests, so the expected number is
        // taken relative to its value before the run.
        const int number = ManualDecayRun::DecayCounter() + 1;
        const ManualDecayResult r = run(c.mode);
        EXPECT_EQ(r.code, AcquisitionDone);
        ASSERT_NE(r.container, nullptr);
        FakeDecayWindow* w = windowOf(r.container);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w, windows.windows.back().get());
        EXPECT_EQ(view.readyWindows.back(), w);
        EXPECT_EQ(r.container->GetDescription(), "Decay");
        ASSERT_EQ(r.container->ScanCount(), int(c.decays.size()));
        for (size_t i = 0; i < c.decays.size(); ++i) {
            const auto& scan = dynamic_cast<const TTimeScan&>(r.container->GetScan(int(i)));
            // Both arms of a T run share one number. With the counter at 5 before the run, the
            // scans are "Decay6" and "Decay6 - EM2", and the counter ends at 6, not 7.
            EXPECT_EQ(scan.GetDescription(), decayName(number) + (i == 1 ? " - EM2" : ""));
            EXPECT_EQ(scan.GetTypeName(), "Time Scan");
            EXPECT_EQ(scan.GetEmArm(), i == 1 ? 2 : c.emArm);
            EXPECT_EQ(scan.GetPointCount(), 4);
            EXPECT_EQ(scanValues(scan), c.decays[i]);
            EXPECT_EQ(w->traces.at(i), c.decays[i]);
            EXPECT_EQ(scan.GetAcqTime(), 2.0f);
        }
        EXPECT_FALSE(w->live);
        EXPECT_EQ(ManualDecayRun::DecayCounter(), number);
        // The card is set up for the sample before it starts, and the
        // acquisition finds it still so.
        const std::vector<std::string> setup = {"SetAcquisitionMode 0",
                                                "SetGeometry " + std::to_string(c.mode),
                                                "SelectParamSet 1", "SetupParams", "SetupParams", "Start"};
        // Guards the iterator arithmetic below, which would run past the end of a shorter call
        // list.
        ASSERT_GE(card.calls.size(), setup.size());
        EXPECT_EQ(std::vector<std::string>(card.calls.begin(), card.calls.begin() + 6), setup);
        // The total is 1 in T mode too: it counts acquisitions, and one acquisition delivers both
        // pages.
        EXPECT_EQ(status.calls.front(), "total 1");
        EXPECT_EQ(status.calls.back(), "hide");
        EXPECT_EQ(runs.calls.back(), "end");
    }
    EXPECT_EQ(view.fellBack, 0);
    EXPECT_TRUE(ui.messages().empty());
}

// Responses and decays are numbered independently, so taking a response must leave no gap in the
// decay numbers.
TEST_F(ManualDecayRunTest, InstrumentResponseIsNamedFromItsOwnCounter)
{
    const int decays = ManualDecayRun::DecayCounter();
    const int responses = ManualDecayRun::IrfCounter();
    const ManualDecayResult r = run(0, nullptr, true);
    ASSERT_NE(r.container, nullptr);
    EXPECT_EQ(r.container->GetScan(0).GetDescription(), "IR" + std::to_string(responses + 1));
    EXPECT_EQ(r.container->GetScan(0).GetTypeName(), "Instrument Response Time Scan");
    EXPECT_EQ(ManualDecayRun::DecayCounter(), decays);
}

TEST_F(ManualDecayRunTest, AddTakesAContainerOnlyWithTheCardsChannelCount)
{
    TMeasContainer* first = run(0).container;
    ASSERT_NE(first, nullptr);

    // The same channel count: the decay joins the container and its window.
    const ManualDecayResult added = run(0, first);
    EXPECT_EQ(added.container, first);
    // Still the window of the first run; joining a container opens no second one.
    EXPECT_EQ(windows.windows.size(), 1u);
    ASSERT_EQ(first->ScanCount(), 2);
    EXPECT_EQ(scanValues(first->GetScan(1)), (Counts{10, 20, 30, 40}));
    EXPECT_EQ(windowOf(first)->traces.size(), 2u);

    // Another channel count: the warning, then a new window.
    card.setChannels(8, 0.25f);
    // A single page per read is enough because mode 0 uses only the first. Its length has to match
    // the eight channels set above.
    card.blocks = {{{1, 1, 1, 1, 1, 1, 1, 1}}};
    card.final = {{2, 2, 2, 2, 2, 2, 2, 2}};
    // The answer is queued before the run because the warning comes up inside it.
    ui.answerMessage(MrOk);
    const ManualDecayResult other = run(0, first);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Cannot acquire to a container with\na different number of data "
                                     "points.\n\nCreating a new Window...\n(Windows may be joined later)");
    EXPECT_EQ(ui.messages()[0].caption, "Warning");
    // The view is told of the fallback as well, apart from the message the operator sees.
    EXPECT_EQ(view.fellBack, 1);
    ASSERT_NE(other.container, nullptr);
    EXPECT_NE(other.container, first);
    EXPECT_EQ(windows.windows.size(), 2u);
    EXPECT_EQ(scanValues(other.container->GetScan(0)), (Counts{2, 2, 2, 2, 2, 2, 2, 2}));
    // The refused container keeps the two decays it had before.
    EXPECT_EQ(first->ScanCount(), 2);
}

// Stopping a run into a new window keeps the partial decay and uses up its number. Stopping an
// added one removes both scan and trace and gives the number back, so the earlier container
// returns to 1 + 1 - 1 = 1 scan.
TEST_F(ManualDecayRunTest, OperatorStopKeepsANewWindowsDecayAndTakesAnAddedOneOut)
{
    TMeasContainer* earlier = run(0).container;
    ASSERT_NE(earlier, nullptr);
    struct Case {
        const char* what;
        bool add;
        int scansAfter;
        int counterChange;
    };
    const Case cases[] = {
        {"new window", false, 1, 1},
        {"added to a window", true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int counter = ManualDecayRun::DecayCounter();
        card.pressAbortDuring(0, display);
        // Answers the question that the stop raises; Yes ends the run.
        ui.answerMessage(MrYes);
        const ManualDecayResult r = run(0, c.add ? earlier : nullptr);
        // Removes the card's read hook so that it cannot act in a later run.
        card.onRead = nullptr;
        EXPECT_EQ(r.code, AcquisitionStopped);
        ASSERT_NE(r.container, nullptr);
        EXPECT_EQ(r.container->ScanCount(), c.scansAfter);
        FakeDecayWindow* w = windowOf(r.container);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->TraceCount(), c.scansAfter);
        EXPECT_FALSE(w->live);
        EXPECT_EQ(ManualDecayRun::DecayCounter(), counter + c.counterChange);
        EXPECT_EQ(runs.calls.back(), "end");
    }
    // The decay kept holds the last histogram read, after the stop.
    EXPECT_EQ(scanValues(windows.windows.back()->container->GetScan(0)), (Counts{10, 20, 30, 40}));
}

// Fails the set-up calls one at a time. Set-up comes before the window, the counter and the status
// total, so a failure there leaves none of them changed, while the run window and the status
// window are still closed.
TEST_F(ManualDecayRunTest, CardCallFailingBeforeTheStartIsReportedWithNothingMeasured)
{
    for (const char* call : {"SetAcquisitionMode", "SetGeometry", "SelectParamSet", "SetupParams"}) {
        SCOPED_TRACE(call);
        // Replaces the whole list, so the call that failed in the previous round works again.
        card.failures = {{call, 3}};
        card.calls.clear();
        status.calls.clear();
        runs.calls.clear();
        const int counter = ManualDecayRun::DecayCounter();
        try {
            run(0);
            // Reached only if the run returns normally, which would mean the card's error was
            // swallowed.
            ADD_FAILURE() << "no exception";
        } catch (const EDLLException& e) {
            EXPECT_EQ(e.message(), std::string(call) + " failed with code 3");
        }
        EXPECT_TRUE(windows.windows.empty());
        EXPECT_EQ(ManualDecayRun::DecayCounter(), counter);
        EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), "Start"), 0);
        EXPECT_EQ(runs.calls, std::vector<std::string>{"end"});
        // No "total 1" before it: the status window is not given a total until the card has been
        // set up.
        EXPECT_EQ(status.calls, std::vector<std::string>{"hide"});
    }
}

// Unlike a failure during set-up, this one comes after the window and its decay exist. Both stay,
// but the exception must still take the window out of live mode and close the run and status
// windows.
TEST_F(ManualDecayRunTest, CardThatDoesNotStartLeavesTheDecayInItsWindow)
{
    card.failures = {{"Start", 4}};
    EXPECT_THROW(run(0), EDLLException);
    ASSERT_EQ(windows.windows.size(), 1u);
    const FakeDecayWindow& w = *windows.windows[0];
    EXPECT_EQ(w.container->ScanCount(), 1);
    EXPECT_FALSE(w.live);
    EXPECT_EQ(runs.calls.back(), "end");
    EXPECT_EQ(status.calls.back(), "hide");
}

// The run on the card library over the emulated card, through the binding.
class ManualDecayRunOnTheCardLibrary : public ManualDecayRunTest {
protected:
    ManualDecayRunOnTheCardLibrary()
    {
        // The settings as shipped and the instrument as it powers on,
        // whatever the tests before left in this process.
        Registry& reg = Registry::instance();
        // Both hives are emptied before the import so that no key from an earlier test survives
        // beside the shipped ones. The parameter set is written after the import, which could
        // otherwise overwrite it.
        reg.deleteKey(Hive::CurrentUser, "\\Software");
        reg.deleteKey(Hive::LocalMachine, "\\Software");
        reg.importRegFile(fixturePath("../../data/Vexa.reg"));
        // Parameter set 1: 1024 channels of the 50 ns range, a 2 s stop.
        const std::string set = "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\SDParamSet1";
        reg.writeDWord(Hive::LocalMachine, set, "StopConditionIndex", 1);
        reg.writeString(Hive::LocalMachine, set + "\\StopValues", "StopCond1", "2");
        instrument::World::instance().reset();
    }
};

// Builds the port and input by hand because run() is tied to the fake card; beginMeasurement()
// therefore has to be called here too.
TEST_F(ManualDecayRunOnTheCardLibrary, DecayIsTheCardsHistogram)
{
    TLifetimeDLL dll(nullptr, TLifetimeDLL::QazPCIIndex, false);
    ASSERT_TRUE(dll.Usable);
    LifetimeCardPort port(dll);
    sample.Mode = 0;
    ManualDecayInput input;
    input.paramSet = 1;
    input.sample = &sample;
    display.beginMeasurement();
    const ManualDecayResult r = ManualDecayRun(port, status, view).Run(input);
    EXPECT_EQ(r.code, AcquisitionDone);
    ASSERT_NE(r.container, nullptr);
    const auto& scan = dynamic_cast<const TTimeScan&>(r.container->GetScan(0));
    ASSERT_EQ(scan.GetPointCount(), 1024);
    // 50 ns over 1024 channels is about 0.0488 ns a channel.
    EXPECT_FLOAT_EQ(scan.GetStep(), 50.0f / 1024);
    // A lower bound, since the run may notice the 2 s stop a little late.
    EXPECT_GE(scan.GetAcqTime(), 2.0f);
    std::vector<uint32_t> page(1024);
    // The remaining pointers are null; mode 0 needs just the first page. The buffer must hold all
    // 1024 channels that the card writes.
    uint32_t* pages[LIFETIME_PAGE_POINTERS] = {page.data()};
    // Reads the card again after the run. Equality with the scan shows that the run stored the
    // finished histogram and not an earlier state of it.
    port.ReadHistograms(pages);
    EXPECT_EQ(scanValues(scan), Counts(page.begin(), page.end()));
    // Keeps the comparison above from passing on two empty histograms.
    EXPECT_GT(std::accumulate(page.begin(), page.end(), 0.0), 1000.0);
}

TEST_F(ManualDecayRunOnTheCardLibrary, LibraryWithoutACardAnswersTheFirstCallWithItsCode)
{
    // Must be set before the TLifetimeDLL is constructed, as that is when the library looks for
    // the card.
    Registry::instance().writeDWord(Hive::LocalMachine,
                                    "\\Software\\Qorv\\Vexa\\6.10\\Lifetime\\QAZTCSPC\\Emulator",
                                    "NoCard", 1);
    ui.answerMessage(MrOk); // the card library says it found no card
    TLifetimeDLL dll(nullptr, TLifetimeDLL::QazPCIIndex, false);
    // The binding still exists when it is not usable, so the run can be started on it and must
    // report the failure itself.
    ASSERT_FALSE(dll.Usable);
    LifetimeCardPort port(dll);
    sample.Mode = 0;
    ManualDecayInput input;
    input.sample = &sample;
    try {
        ManualDecayRun(port, status, view).Run(input);
        ADD_FAILURE() << "no exception";
    } catch (const EDLLException& e) {
        // The first card call of the set-up fails, so the exception carries the library's own
        // function name, its code and the binding's explanation.
        EXPECT_EQ(e.message(), "SetDefaultAcqMode in LifetimeQazPCI.DLL failed with code 1: the card "
                               "library could not initialise the card");
    }
    EXPECT_TRUE(windows.windows.empty());
}

} // namespace
} // namespace vexa::test
