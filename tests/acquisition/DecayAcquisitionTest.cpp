// The decay acquisition on a fake card port: the card's last histogram
// in the scan and the live trace, kept and cleared counts, the operator's
// stop with Yes and No, a transfer error, the runs that end before the
// card starts, and the two-decay run from the card's two pages.

#include "platform/Clock.h"
#include "acquisition/DecayAcquisition.h"
#include "FakeCardPort.h"
#include "plots/Plot2DWindowFactory.h"
#include "PlotTestSupport.h"
#include "ScanFixtures.h"
#include "ScriptedUi.h"
#include "hardware/StatusDisplay.h"
#include "StubController.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "core/TTimeScan.h"
#include "hardware/TusLamp.h"
#include "controllerlib/VorbProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vexa::test {
namespace {

using Counts = std::vector<float>;

Counts traceValues(const TPlot2dLifetimeDlg& window, int trace)
{
    const TPlotData* t = window.GetTrace(trace);
    return t ? Counts(t->Data.begin(), t->Data.begin() + t->points()) : Counts{};
}

Counts scanValues(const TTimeScan& scan)
{
    return Counts(scan.Data().begin(), scan.Data().end());
}

class DecayAcquisitionTest : public ::testing::Test {
protected:
    DecayAcquisitionTest()
    {
        installStatusDisplay(&display);
        installPlotWindowFactory(&factory);
        card.blocks = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 9, 9, 9}}};
        card.final = {{10, 20, 30, 40}};
    }
    ~DecayAcquisitionTest() override
    {
        for (TPlot2dLifetimeDlg* w : windows)
            delete w;
        installPlotWindowFactory(nullptr);
        installStatusDisplay(nullptr);
    }

    // A decay of `channels` points of 0.05 ns (holding `counts` when given)
    // as the first scan of a new container in its own lifetime window.
    TTimeScan& newDecay(int channels, const Counts& counts = {}, const char* name = "Decay1")
    {
        auto* container = new TMeasContainer("Decay", 1500, "Multiple Scans");
        auto scan = std::make_unique<TTimeScan>(name, 5000, "Time Scan");
        scan->SetTimeAxis(channels, 1, 0.05f, 1, 20);
        // The card set up for it, as a run makes its decays.
        card.setChannels(uint32_t(std::max(channels, 0)), 0.05f);
        if (!counts.empty())
            scan->Data().assign(counts.begin(), counts.end());
        TTimeScan& s = *scan;
        container->AddScanAndShow(std::move(scan));
        windows.push_back(dynamic_cast<TPlot2dLifetimeDlg*>(container->GetPlotWindow()));
        return s;
    }
    TPlot2dLifetimeDlg* window() const { return windows.back(); }

    // The operator presses Abort Scan while read `read` runs and answers
    // the question with `answer`.
    void stopDuringRead(int read, int answer)
    {
        ui.clear();
        card.calls.clear();
        card.reads = 0;
        display.beginMeasurement();
        card.pressAbortDuring(read, display);
        ui.answerMessage(answer);
    }

    int acquire(TTimeScan& scan, bool keepCounts)
    {
        return Acquire(scan, &card, window(), nullptr, keepCounts);
    }

    ManualClock clock{0, 1};
    ScopedClock scopedClock{clock};
    ScriptedUi ui;
    StatusTexts display;
    FakeInstrument instrument;
    FakeRunWindow runs;
    FakeMainWindow main;
    Plot2DWindowFactory factory{main};
    FakeCardPort card;
    std::vector<TPlot2dLifetimeDlg*> windows;
};

TEST_F(DecayAcquisitionTest, RunEndsWithTheCardsLastHistogramInScanAndTrace)
{
    struct Case {
        const char* what;
        Counts earlier;
        bool keep;
        Counts expected;
    };
    const Case cases[] = {
        {"fresh scan", {}, false, {10, 20, 30, 40}},
        {"earlier counts cleared", {1, 1, 1, 1}, false, {10, 20, 30, 40}},
        {"earlier counts kept", {1, 2, 1, 2}, true, {11, 22, 31, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card.calls.clear();
        card.reads = 0;
        TTimeScan& scan = newDecay(4, c.earlier);
        EXPECT_EQ(acquire(scan, c.keep), AcquisitionDone);
        EXPECT_EQ(scanValues(scan), c.expected);
        EXPECT_EQ(traceValues(*window(), 0), c.expected);
        EXPECT_EQ(card.calls, (std::vector<std::string>{"SetupParams", "Start", "ReadHistograms", "ReadHistograms", "ReadHistograms",
                                                        "Stop", "ReadHistograms"}));
        EXPECT_EQ(scan.GetAcqTime(), 2.0f);
        EXPECT_FALSE(window()->live());
        EXPECT_EQ(display.text(OperationPanel), "  Acquiring data...");
    }
    EXPECT_TRUE(ui.messages().empty());
    // The run stamps the main window's panels and ends there.
    EXPECT_NE(std::find(runs.calls.begin(), runs.calls.end(), "end"), runs.calls.end());
    EXPECT_NE(std::find(instrument.calls.begin(), instrument.calls.end(), "show count0"),
              instrument.calls.end());
}

TEST_F(DecayAcquisitionTest, OperatorStopAsksAndYesEndsWithTheLastHistogramRead)
{
    struct Case {
        int answer;
        int result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {MrYes, AcquisitionStopped, {"SetupParams", "Start", "ReadHistograms", "ReadHistograms", "Stop", "Stop", "ReadHistograms"}},
        {MrNo, AcquisitionDone, {"SetupParams", "Start", "ReadHistograms", "ReadHistograms", "ReadHistograms", "Stop", "ReadHistograms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        stopDuringRead(1, c.answer);
        TTimeScan& scan = newDecay(4);
        EXPECT_EQ(acquire(scan, false), c.result);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
        EXPECT_EQ(ui.messages()[0].caption, "Confirm scan termination");
        EXPECT_EQ(card.calls, c.calls);
        EXPECT_EQ(scanValues(scan), (Counts{10, 20, 30, 40}));
        EXPECT_EQ(traceValues(*window(), 0), (Counts{10, 20, 30, 40}));
        // No re-arms the Abort Scan button; Yes leaves it down.
        EXPECT_EQ(display.abortRequested(), c.answer == MrYes);
    }
}

// A transfer error ends the run and says so, also after the run told of a
// controller fault (the status updater's lamp reading, between two reads):
// that report does not hide why the run ended.
TEST_F(DecayAcquisitionTest, TransferErrorKeepsTheCountsReadSoFar)
{
    for (const bool controllerReport : {false, true}) {
        SCOPED_TRACE(controllerReport ? "after a controller report" : "alone");
        ui.clear();
        card.calls.clear();
        card.reads = 0;
        card.failRead = 1;
        card.onRead = [controllerReport](int read) {
            if (controllerReport && read == 0)
                vorb::ProcessError(nullptr, vorb::CodeIllegalReply, "R,21", "Illegal response R");
        };
        ui.setAutoAnswerMessages(true);
        TTimeScan& scan = newDecay(4, {100, 100, 100, 100});
        EXPECT_EQ(acquire(scan, true), AcquisitionStopped);
        ASSERT_EQ(ui.messages().size(), controllerReport ? 2u : 1u);
        if (controllerReport) {
            EXPECT_EQ(ui.messages()[0].caption, "Vorb Controller Error");
        }
        const auto& told = ui.messages().back();
        // The box also says what the decay kept: the counts read before the
        // failed read.
        EXPECT_EQ(told.text, "Error transferring data from card.\nAborting measurement.\n\n"
                             "The decay holds 410 counts.");
        EXPECT_EQ(told.caption, "Lifetime Card Error");
        EXPECT_EQ(told.icon, MsgIcon::Error);
        // No read after the failed one; the scan and its trace agree.
        EXPECT_EQ(card.calls,
                  (std::vector<std::string>{"SetupParams", "Start", "ReadHistograms", "ReadHistograms", "Stop", "Stop"}));
        EXPECT_EQ(scanValues(scan), (Counts{101, 102, 103, 104}));
        EXPECT_EQ(traceValues(*window(), 0), scanValues(scan));
    }
}

TEST_F(DecayAcquisitionTest, RunsThatCannotStartLeaveTheCardAndTheCountsAlone)
{
    struct Case {
        const char* what;
        bool binding;
        int channels;
        bool abortFirst;
        int result;
    };
    const Case cases[] = {
        {"no card binding", false, 4, false, AcquisitionHardwareError},
        {"no data array for zero points", true, 0, false, AcquisitionHardwareError},
        {"too many points for a data array", true, TTimeScan::MaxPoints + 1, false,
         AcquisitionHardwareError},
        {"abort before the start", true, 4, true, AcquisitionAbortedBeforeStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card.calls.clear();
        display.beginMeasurement();
        if (c.abortFirst)
            display.pressAbort();
        auto scan = std::make_unique<TTimeScan>("Decay1", 5000, "Time Scan");
        scan->SetTimeAxis(c.channels, 1, 0.05f, 1, 20);
        EXPECT_EQ(Acquire(*scan, c.binding ? &card : nullptr, nullptr, nullptr, false), c.result);
        EXPECT_TRUE(card.calls.empty());
        EXPECT_EQ(scan->Data().size(), c.abortFirst ? 4u : 0u);
    }
}

TEST_F(DecayAcquisitionTest, MicrosecondLampSweepsEndWithScanAndTraceAgreeing)
{
    // A 2 Hz lamp: every sweep is read; the card's own stop after 3 sweeps.
    StubController ctl;
    ScopedController scopedController(ctl);
    TusLamp lamp(HardwareKey("\\Software\\Test\\Lamps\\us"), nullptr);
    lamp.Frequency = 2.0f;
    card.countsSweeps = true;
    clock.setStepPerRead(1000);
    struct Case {
        const char* what;
        int failRead;
        bool sweepsEnd;
        int result;
        const char* message;
        Counts expected;
    };
    const Case cases[] = {
        // No last read after the failed one: the last block read stays.
        {"first read fails", 0, true, AcquisitionDone, nullptr, {9, 9, 9, 9}},
        {"sweeps stop coming", -1, false, AcquisitionStopped, "MCS Trigger Time-out",
         {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        ui.answerMessage(MrOk);
        card.reads = 0;
        card.failRead = c.failRead;
        card.sweepsEnd = c.sweepsEnd;
        display.beginMeasurement();
        TTimeScan& scan = newDecay(4);
        TLifetimeSetupParams setup{};
        std::strcpy(setup.StopCondition, "Sweeps");
        setup.StopValue = 3;
        scan.SetTcspcSettings(setup);
        EXPECT_EQ(Acquire(scan, &card, window(), &lamp, false), c.result);
        EXPECT_EQ(ui.messages().size(), c.message ? 1u : 0u);
        if (c.message && !ui.messages().empty()) {
            EXPECT_EQ(ui.messages()[0].text, c.message);
            EXPECT_EQ(ui.messages()[0].caption, "MCS Error");
        }
        EXPECT_EQ(scanValues(scan), c.expected);
        EXPECT_EQ(traceValues(*window(), 0), c.expected);
        EXPECT_FALSE(card.running);
    }
}

TEST_F(DecayAcquisitionTest, TwoDecayRunFillsEachScanFromItsPage)
{
    card.blocks = {{{1, 1, 1}, {2, 2, 2}}, {{3, 4, 5}, {6, 7, 8}}};
    card.final = {{4, 5, 6}, {7, 8, 9}};
    for (const bool withB : {true, false}) {
        SCOPED_TRACE(withB);
        card.reads = 0;
        TTimeScan& a = newDecay(3, {1, 1, 1}, "Decay1");
        auto* container = &window()->container();
        auto second = std::make_unique<TTimeScan>("Decay1 - EM2", 5000, "Time Scan");
        second->SetTimeAxis(3, 1, 0.05f, 2, 20);
        TTimeScan& b = *second;
        container->AddScanAndShow(std::move(second));
        EXPECT_EQ(RunMcaAcquisition(&card, window(), window(), &a, withB ? &b : nullptr, nullptr, true),
                  AcquisitionDone);
        EXPECT_EQ(scanValues(a), (Counts{5, 6, 7}));
        EXPECT_EQ(traceValues(*window(), 0), scanValues(a));
        EXPECT_EQ(scanValues(b), withB ? Counts({7, 8, 9}) : Counts());
        EXPECT_EQ(a.GetAcqTime(), 2.0f);
        EXPECT_FALSE(window()->live());
    }
}

TEST_F(DecayAcquisitionTest, TwoDecayRunKeepsEveryCountAtAnOperatorStop)
{
    // The stop is pressed while the first block is read; the card has
    // counted on since (final), also while the question was open.
    card.blocks = {{{1, 1, 1}, {2, 2, 2}}, {{3, 4, 5}, {6, 7, 8}}, {{3, 4, 5}, {6, 7, 8}}};
    card.final = {{4, 5, 6}, {7, 8, 9}};
    struct Case {
        int answer;
        int result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {MrYes, AcquisitionStopped, {"SetupParams", "Start", "ReadHistograms", "Stop", "ReadHistograms"}},
        {MrNo, AcquisitionDone, {"SetupParams", "Start", "ReadHistograms", "ReadHistograms", "ReadHistograms", "Stop", "ReadHistograms"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        stopDuringRead(0, c.answer);
        TTimeScan& a = newDecay(3, {}, "Decay1");
        auto second = std::make_unique<TTimeScan>("Decay1 - EM2", 5000, "Time Scan");
        second->SetTimeAxis(3, 1, 0.05f, 2, 20);
        TTimeScan& b = *second;
        window()->container().AddScanAndShow(std::move(second));
        EXPECT_EQ(RunMcaAcquisition(&card, window(), window(), &a, &b, nullptr, false), c.result);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "Stop measurement ?");
        EXPECT_EQ(card.calls, c.calls);
        EXPECT_EQ(scanValues(a), (Counts{4, 5, 6}));
        EXPECT_EQ(scanValues(b), (Counts{7, 8, 9}));
        EXPECT_EQ(traceValues(*window(), 0), scanValues(a));
        EXPECT_EQ(traceValues(*window(), 1), scanValues(b));
    }
}

// A card whose set-up no longer matches the decays it fills (set up again
// since they were made) is refused before it starts, saying what differs:
// the card writes its own channel count, and its histogram is another
// time axis. The decays keep what they held.
TEST_F(DecayAcquisitionTest, ACardSetUpForOtherDecaysIsRefusedBeforeItStarts)
{
    struct Case {
        const char* what;
        uint32_t channels;
        float ns;
        bool two;
        const char* told;
    };
    const Case cases[] = {
        {"more channels", 4096, 0.05f, false, "the card is set to 4096 channels of 0.05 ns"},
        {"fewer channels", 2, 0.05f, false, "the card is set to 2 channels of 0.05 ns"},
        {"another time per channel", 4, 0.0122f, false, "the card is set to 4 channels of 0.0122 ns"},
        {"two decays, more channels", 4096, 0.05f, true, "the card is set to 4096 channels of 0.05 ns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        ui.answerMessage(MrOk);
        card.reads = 0;
        TTimeScan& a = newDecay(4, {1, 2, 3, 4}, "Decay7");
        auto second = std::make_unique<TTimeScan>("Decay7 - EM2", 5000, "Time Scan");
        second->SetTimeAxis(4, 1, 0.05f, 2, 20);
        const Counts bCounts{5, 6, 7, 8};
        second->Data().assign(bCounts.begin(), bCounts.end());
        TTimeScan& b = *second;
        window()->container().AddScanAndShow(std::move(second));
        card.setChannels(c.channels, c.ns);
        card.calls.clear();
        display.beginMeasurement();
        const int result = c.two ? RunMcaAcquisition(&card, window(), window(), &a, &b, nullptr, true)
                                 : Acquire(a, &card, window(), nullptr, true);
        EXPECT_EQ(result, AcquisitionHardwareError);
        EXPECT_EQ(card.calls, std::vector<std::string>{"SetupParams"});
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].caption, "Lifetime Card Error");
        EXPECT_TRUE(ui.messages()[0].text.contains(QString::fromLatin1(c.told)))
            << ui.messages()[0].text.toStdString();
        EXPECT_TRUE(ui.messages()[0].text.contains("\"Decay7\" has 4 channels of 0.05 ns"))
            << ui.messages()[0].text.toStdString();
        EXPECT_EQ(scanValues(a), (Counts{1, 2, 3, 4}));
        EXPECT_EQ(scanValues(b), (Counts{5, 6, 7, 8}));
        EXPECT_FALSE(window()->live());
    }
}

} // namespace
} // namespace vexa::test
