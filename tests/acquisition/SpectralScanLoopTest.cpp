// The spectral point loop: on the emulated instrument an emission scan of
// sample 1 gives its two bands and an excitation scan referenced to the
// lamp gives its absorption band; repeated passes sum and keep the sample
// dark while the monochromator returns. With a scripted instrument in the
// program's place: the positioning order of an arm-2 emission scan, the
// reference normalisation, abort while positioning, a failed reading
// read again or stopped on, an exception in a pass.

#include "SteadyStateSupport.h"
#include "ScanFixtures.h"
#include "acquisition/SpectralRunSupport.h"
#include "acquisition/SpectralScanLoop.h"
#include "acquisition/TwoArmScans.h"
#include "core/TCorrFiles.h"
#include "hardware/StatusDisplay.h"

#include <QTemporaryDir>

#include <deque>
#include <stdexcept>

namespace vexa::test {
namespace {

constexpr float SlitNm = 1.35f;

// An emission (scanArm 1 or 2) or excitation (scanArm 0) scan of sample 1.
std::unique_ptr<TExEmSpectralScan> makeScan(float start, float stop, float step, float dwell,
                                            int repeats, float fixedNm, uint16_t detector)
{
    auto scan = std::make_unique<TExEmSpectralScan>("Scan", 200, "Emission Scan");
    scan->SetDescription("Scan");
    scan->SetScanParameters(start, stop, step, dwell, repeats);
    TArmSettings own;
    own.Slit = SlitNm;
    TWaveArmSettings fixed;
    fixed.Wavelength = fixedNm;
    fixed.Slit = SlitNm;
    (start < fixedNm ? fixed : own).DetIndex = detector; // the emission side's detector
    scan->SetArmSettings(own);
    scan->SetFixedArmSettings(fixed);
    return scan;
}

// The lamp as the run switches it, with the scanning arm's wavelength at
// each switch.
class RecordingLamp : public SwitchableLamp {
public:
    RecordingLamp(TBaseLamp* lamp, int arm) : lamp_(lamp), arm_(arm) {}
    int SwitchOn() override { return record("on"); }
    int SwitchOff() override { return record("off"); }
    std::vector<std::pair<std::string, double>> calls;

private:
    int record(const std::string& what)
    {
        calls.emplace_back(what, instrument::World::instance().bench().wavelengthNm[size_t(arm_)]);
        return what == "on" ? lamp_.SwitchOn() : lamp_.SwitchOff();
    }
    LampSwitch lamp_;
    int arm_;
};

class SpectralLoopOnInstrument : public SteadyStateProgram {};

TEST_F(SpectralLoopOnInstrument, EmissionScanOfSample1ShowsItsTwoBands)
{
    TExEmSpectralScan* scan = nullptr;
    TPlot2dSpectralDlg* plot = showScan(makeScan(380, 650, 5, 1.0f, 1, 350, 1), scan);
    ASSERT_NE(plot, nullptr);
    LampSwitch lamp(devices().XeLamp.get());
    ASSERT_EQ(RunSpectralScan(*scan, plot, 0, 0, 2, 0, 0, lamp), RunDone);
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_FALSE(plot->live());

    const std::vector<double> got = values(*scan);
    ASSERT_EQ(got.size(), 55u);
    std::vector<double> expected;
    for (size_t i = 0; i < got.size(); ++i)
        expected.push_back(sample1Emission(380 + 5.0 * double(i)) * detectorResponse(380 + 5.0 * double(i)));
    const size_t at450 = 14;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(380 + 5 * i);
        EXPECT_NEAR(got[i] / got[at450], expected[i] / expected[at450], 0.02 + 5 / std::sqrt(got[at450]));
    }
    // The 8 ns band outweighs the 2 ns one: the spectrum rises through the
    // 420 nm band as a shoulder to its maximum near 515 nm (the 520 nm band
    // leaning on the first and on the falling response).
    const size_t top = peakIndex(expected, 0, 55);
    EXPECT_NEAR(380 + 5.0 * double(top), 515, 5);
    EXPECT_NEAR(double(peakIndex(got, 0, 55)), double(top), 2);
    // The plot holds the points it was sent.
    ASSERT_EQ(plot->GetTrace(0)->points(), 55);
    // Light path closed, status cleared.
    EXPECT_FALSE(instrument::World::instance().bench().xenonShutterOpen);
    EXPECT_EQ(statusDisplay().text(OperationPanel), "");
}

TEST_F(SpectralLoopOnInstrument, ExcitationScanReferencedToTheLampPeaksAtTheAbsorption)
{
    // Excitation scan with the emission fixed at 450 nm on arm 2's photon
    // counter; the reference detector (channel 0) divides the lamp out.
    TExEmSpectralScan* scan = nullptr;
    TPlot2dSpectralDlg* plot = showScan(makeScan(280, 420, 5, 1.0f, 1, 450, 1), scan);
    scan->SetCorrectionFlags(false, false, true);
    LampSwitch lamp(devices().XeLamp.get());
    ASSERT_EQ(RunSpectralScan(*scan, plot, 0, 0, 0, 2, 0, lamp), RunDone);
    const std::vector<double> got = values(*scan);
    ASSERT_EQ(got.size(), 29u);
    EXPECT_NEAR(280 + 5.0 * double(peakIndex(got, 0, got.size())), 350, 10);
    // The reference array holds the raw lamp readings, rising with the lamp
    // towards the blue.
    ASSERT_EQ(scan->Reference().size(), 29u);
    EXPECT_GT(scan->Reference()[28], 0.0f);
    // Normalised at the first point's reference level: the first point is
    // the signal itself.
    EXPECT_GT(got[14], 10 * got[0]);
}

TEST_F(SpectralLoopOnInstrument, PassesSumAndTheSampleStaysDarkWhileTheMonochromatorReturns)
{
    TExEmSpectralScan* one = nullptr;
    TPlot2dSpectralDlg* plot1 = showScan(makeScan(400, 440, 20, 1.0f, 1, 350, 1), one);
    LampSwitch lamp(devices().XeLamp.get());
    ASSERT_EQ(RunSpectralScan(*one, plot1, 0, 0, 2, 0, 0, lamp), RunDone);

    TExEmSpectralScan* three = nullptr;
    TPlot2dSpectralDlg* plot3 = showScan(makeScan(400, 440, 20, 1.0f, 3, 350, 1), three);
    RecordingLamp recording(devices().XeLamp.get(), 2);
    ASSERT_EQ(RunSpectralScan(*three, plot3, 0, 0, 2, 0, 0, recording), RunDone);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(three->Data()[i], 3 * one->Data()[i], 6 * std::sqrt(3 * one->Data()[i]));
    }
    // Open for the run; closed at the end of passes 1 and 2 (at 440 nm) and
    // opened again once back at 400 nm; closed at the end.
    const std::vector<std::pair<std::string, double>> expected{
        {"on", 400}, {"off", 440}, {"on", 400}, {"off", 440}, {"on", 400}, {"off", 440}};
    EXPECT_EQ(recording.calls, expected);
    EXPECT_EQ(statusDisplay().text("ValueRepeat"), "  3/3  ");
    EXPECT_FALSE(statusDisplay().panelVisible("RepeatsPanel"));
    // The plot shows the running sum: three points, the last pass's values.
    ASSERT_EQ(plot3->GetTrace(0)->points(), 3);
}

// ---- with a scripted instrument in the program's place

class ScriptedInstrument : public FakeInstrument {
public:
    int DetectorChannel(int, int) const override { return -1; } // binds nothing
    int ReadDetector(int arm, int index, float, float& value) override
    {
        const std::string call = "read" + std::to_string(arm) + " " + std::to_string(index);
        calls.push_back(call);
        if (onRead)
            onRead(call);
        auto& queue = arm == 0 ? reference : signal;
        if (queue.empty()) {
            value = 1;
            return 0;
        }
        value = queue.front().first;
        const int r = queue.front().second;
        queue.pop_front();
        return r;
    }
    std::deque<std::pair<float, int>> signal, reference; // value and answer per reading
    std::function<void(const std::string&)> onRead;
};

class CountingLamp : public SwitchableLamp {
public:
    int SwitchOn() override
    {
        calls.push_back("lamp on");
        return 0;
    }
    int SwitchOff() override
    {
        calls.push_back("lamp off");
        return 0;
    }
    std::vector<std::string> calls;
};

class SpectralLoopScripted : public SteadyStateProgram {
protected:
    SpectralLoopScripted() : programInstrument(&runInstrument()) {}
    ~SpectralLoopScripted() override
    {
        scripted.reset();
        installRunInstrument(programInstrument);
    }
    RunInstrument* programInstrument;
    std::unique_ptr<ScriptedInstrument> scripted = std::make_unique<ScriptedInstrument>();
};

TEST_F(SpectralLoopScripted, EmissionScanOnArm2PositionsInOrder)
{
    TExEmSpectralScan* scan = nullptr;
    auto s = makeScan(500, 500, 1, 0.1f, 1, 350, 1);
    TArmSettings own = s->GetArmSettings();
    own.PolIn = 1;
    own.PolAngle = 90;
    s->SetArmSettings(own);
    TPlot2dSpectralDlg* plot = showScan(std::move(s), scan);
    CountingLamp lamp;
    ASSERT_EQ(RunSpectralScan(*scan, plot, 0, 0, 2, 0, 1, lamp), RunDone);
    const std::vector<std::string> expected{
        "show count2", "sample 2",         "mono2 500",     "pol2 in 90", "slit2 1.35",
        "mono0 350",   "pol0 out 0",       "slit0 1.35",    "detector2 1",
        // one point: the move to start again, one reading
        "mono2 500",   "read2 1",          "hide count2"};
    EXPECT_EQ(scripted->calls, expected);
    EXPECT_EQ(lamp.calls, (std::vector<std::string>{"lamp on", "lamp off"}));
    EXPECT_EQ(plot->GetTrace(0)->points(), 1);
}

TEST_F(SpectralLoopScripted, ReferenceReadingsNormaliseFromTheFirstUsableOne)
{
    TExEmSpectralScan* scan = nullptr;
    TPlot2dSpectralDlg* plot = showScan(makeScan(400, 403, 1, 0.1f, 1, 350, 1), scan);
    scan->SetCorrectionFlags(false, false, true);
    scripted->signal = {{100, 0}, {200, 0}, {300, 0}, {400, 0}};
    scripted->reference = {{0, 0}, {0, 0}, {500, 0}, {400, 0}};
    ui.answerMessage(MrYes); // the zero-point question, asked once
    CountingLamp lamp;
    ASSERT_EQ(RunSpectralScan(*scan, plot, 0, 0, 2, 0, 0, lamp), RunDone);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Correction data has zero point, do you want to continue?");
    EXPECT_EQ(values(*scan), (std::vector<double>{100, 200, 300, 400.0 / 400 * 500}));
    EXPECT_EQ(std::vector<float>(scan->Reference().begin(), scan->Reference().end()),
              (std::vector<float>{0, 0, 500, 400}));
}

TEST_F(SpectralLoopScripted, ZeroPointAnsweredNoEndsTheRunWithThePartialScan)
{
    TExEmSpectralScan* scan = nullptr;
    TPlot2dSpectralDlg* plot = showScan(makeScan(400, 403, 1, 0.1f, 2, 350, 1), scan);
    scan->SetCorrectionFlags(false, false, true);
    scripted->signal = {{100, 0}, {200, 0}};
    scripted->reference = {{50, 0}, {0, 0}};
    ui.answerMessage(MrNo);
    CountingLamp lamp;
    EXPECT_EQ(RunSpectralScan(*scan, plot, 0, 0, 2, 0, 0, lamp), RunDone);
    // The run ended in its first pass: the scan ends at the point it
    // measured, its reading kept with it.
    EXPECT_EQ(values(*scan), (std::vector<double>{100}));
    EXPECT_EQ(scan->GetPointCount(), 1);
    EXPECT_FLOAT_EQ(scan->GetXMax(), 400);
    EXPECT_EQ(scan->GetRepeats(), 1);
    EXPECT_EQ(std::vector<float>(scan->Reference().begin(), scan->Reference().end()), std::vector<float>{50});
    EXPECT_EQ(plot->GetTrace(0)->points(), 1);
    EXPECT_FALSE(plot->live());
    EXPECT_EQ(lamp.calls.back(), "lamp off");
}

TEST_F(SpectralLoopScripted, AbortWhilePositioningMeasuresNothing)
{
    TExEmSpectralScan* scan = nullptr;
    TPlot2dSpectralDlg* plot = showScan(makeScan(400, 410, 5, 0.1f, 1, 350, 1), scan);
    runWindow().BeginMeasurement();
    scripted->afterStep = [](const std::string& call) {
        if (call == "mono2 400")
            statusDisplay().pressAbort();
    };
    CountingLamp lamp;
    EXPECT_EQ(RunSpectralScan(*scan, plot, 0, 0, 2, 0, 0, lamp), RunAbortedBeforeStart);
    runWindow().EndMeasurement();
    EXPECT_EQ(scripted->calls,
              (std::vector<std::string>{"show count2", "sample 1", "mono2 400", "hide count2"}));
    EXPECT_TRUE(lamp.calls.empty()); // neither opened nor closed
    EXPECT_EQ(plot->GetTrace(0)->points(), 0);
}

// A failed reading asks "Stop measurement ?": No reads the point again, so
// that no failed reading enters the sum; Yes stops with what was measured.
TEST_F(SpectralLoopScripted, FailedReadingIsReadAgainOnNoAndStopsOnYes)
{
    struct Case {
        const char* name;
        MsgResult answer;
        int result;
        std::vector<double> data;
        int repeats;
    };
    const Case cases[] = {
        {"No", MrNo, RunDone, {11, 23, 35}, 2},
        // Stopped in pass 2: back to the pass it completed.
        {"Yes", MrYes, RunStopped, {10, 20, 30}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExEmSpectralScan* scan = nullptr;
        TPlot2dSpectralDlg* plot = showScan(makeScan(400, 402, 1, 0.1f, 2, 350, 1), scan);
        // Pass 1: 10, 20, 30; pass 2: 1, a failure (-2, the counter
        // missing), then 3 and 5.
        scripted->signal = {{10, 0}, {20, 0}, {30, 0}, {1, 0}, {-2, 1}, {3, 0}, {5, 0}};
        ui.clear();
        ui.answerMessage(c.answer); // "Stop measurement ?"
        CountingLamp lamp;
        ASSERT_EQ(RunSpectralScan(*scan, plot, 0, 0, 2, 0, 0, lamp), c.result);
        ASSERT_EQ(ui.messages().size(), 1u);
        // The question says why the point was not read.
        EXPECT_EQ(ui.messages()[0].text, "Emission 2's detector was not read: the counter library gives no "
                                         "count rate.\n\nStop measurement ?");
        EXPECT_EQ(values(*scan), c.data);
        EXPECT_EQ(scan->GetRepeats(), c.repeats);
        EXPECT_EQ(plot->GetTrace(0)->points(), 3);
    }
}

// Abort Scan pressed while a point is read, "Stop measurement ?" answered
// Yes before the next one. The passes sum, so every point kept must hold
// the same passes: a stop after a complete pass goes back to the passes
// completed over the whole range; one in the first pass keeps the points
// read, the scan ending at the last of them. The reference readings follow.
TEST_F(SpectralLoopScripted, AStoppedRunKeepsWhatItMeasuredCompletely)
{
    struct Case {
        const char* name;
        int abortAtRead; // readings 1, 2, 3, ... give 1, 2, 3, ...
        std::vector<double> data;
        float stopNm;
        int repeats;
        float referenceSum; // the reference reads 1 at each point
    };
    const Case cases[] = {
        {"at the first point (its reading failed)", 0, {}, 400, 1, 0},
        {"in pass 1", 2, {1, 2}, 401, 1, 1},
        {"at the first point of pass 2", 5, {1, 2, 3, 4}, 403, 1, 1},
        {"in pass 2", 6, {1, 2, 3, 4}, 403, 1, 1},
        {"after the last point of pass 2", 8, {1 + 5, 2 + 6, 3 + 7, 4 + 8}, 403, 2, 2},
        {"in pass 3", 11, {1 + 5, 2 + 6, 3 + 7, 4 + 8}, 403, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExEmSpectralScan* scan = nullptr;
        TPlot2dSpectralDlg* plot = showScan(makeScan(400, 403, 1, 0.1f, 3, 350, 1), scan);
        scan->SetCorrectionFlags(false, false, true);
        scripted->signal.clear();
        if (c.abortAtRead == 0)
            scripted->signal.emplace_back(-2.0f, 1);
        for (int r = 1; r <= 12; ++r)
            scripted->signal.emplace_back(float(r), 0);
        int reads = 0;
        scripted->onRead = [&](const std::string& call) {
            if (call.rfind("read2", 0) == 0 && ++reads == c.abortAtRead)
                statusDisplay().pressAbort();
        };
        runWindow().BeginMeasurement();
        ui.clear();
        ui.answerMessage(MrYes); // "Stop measurement ?"
        CountingLamp lamp;
        const int result = RunSpectralScan(*scan, plot, 0, 0, 2, 0, 0, lamp);
        runWindow().EndMeasurement();
        scripted->onRead = nullptr;
        ASSERT_EQ(result, RunStopped);
        ASSERT_EQ(ui.messages().size(), 1u);
        // A failed reading's question says why; Esc asks the bare question.
        EXPECT_EQ(ui.messages()[0].text,
                  c.abortAtRead == 0 ? "Emission 2's detector was not read: the counter library gives no "
                                       "count rate.\n\nStop measurement ?"
                                     : "Stop measurement ?");
        EXPECT_EQ(values(*scan), c.data);
        EXPECT_EQ(scan->GetPointCount(), int(c.data.size()));
        EXPECT_FLOAT_EQ(scan->GetXMax(), c.stopNm);
        EXPECT_EQ(scan->GetRepeats(), c.repeats);
        EXPECT_EQ(std::vector<float>(scan->Reference().begin(), scan->Reference().end()),
                  std::vector<float>(c.data.size(), c.referenceSum));
        // The window shows the scan as kept (no trace for no point).
        const TPlotData* trace = plot->GetTrace(0);
        ASSERT_EQ(trace ? trace->points() : 0, int(c.data.size()));
        for (size_t i = 0; i < c.data.size(); ++i)
            EXPECT_DOUBLE_EQ(trace->Data[i], c.data[i]) << i;
        if (trace) {
            EXPECT_FLOAT_EQ(trace->XEnd, c.stopNm);
        }
    }
}

// Mode T stopped: both scans keep the same complete passes, each ending at
// its own last point when the first pass was not complete.
TEST_F(SpectralLoopScripted, AStoppedTwoArmRunKeepsTheSamePassesInBothScans)
{
    struct Case {
        const char* name;
        int abortAtRead; // readings alternate arm 1, arm 2; reading r gives r
        std::vector<double> arm1, arm2;
        float stop1Nm, stop2Nm;
    };
    const Case cases[] = {
        {"in pass 1", 4, {1, 3}, {2, 4}, 401, 421},
        {"in pass 2", 8, {1, 3, 5}, {2, 4, 6}, 402, 422},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = makeScan(400, 402, 1, 0.1f, 2, 350, 1);
        auto second = makeScan(420, 422, 1, 0.1f, 2, 350, 1);
        TExEmSpectralScan& scan1 = *first;
        TExEmSpectralScan& scan2 = *second;
        auto* container = new TExEmTSpectralScan("T", 1000, "Emission T Scan");
        container->AddScanAndShow(std::move(first));
        container->AddScanAndShow(std::move(second));
        auto* plot = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
        ASSERT_NE(plot, nullptr);
        scripted->signal.clear();
        for (int r = 1; r <= 12; ++r)
            scripted->signal.emplace_back(float(r), 0);
        int reads = 0;
        scripted->onRead = [&](const std::string&) {
            if (++reads == c.abortAtRead)
                statusDisplay().pressAbort();
        };
        runWindow().BeginMeasurement();
        ui.clear();
        ui.answerMessage(MrYes); // "Stop measurement ?"
        CountingLamp lamp;
        const int result = RunEmissionTScan(*container, plot, 0, scan1, plot, 1, scan2, 0, 0, lamp);
        runWindow().EndMeasurement();
        scripted->onRead = nullptr;
        ASSERT_EQ(result, RunStopped);
        EXPECT_EQ(values(scan1), c.arm1);
        EXPECT_EQ(values(scan2), c.arm2);
        EXPECT_FLOAT_EQ(scan1.GetXMax(), c.stop1Nm);
        EXPECT_FLOAT_EQ(scan2.GetXMax(), c.stop2Nm);
        for (const TExEmSpectralScan* scan : {&scan1, &scan2}) {
            EXPECT_EQ(scan->GetPointCount(), int(c.arm1.size()));
            EXPECT_EQ(scan->GetRepeats(), 1);
        }
        EXPECT_EQ(plot->GetTrace(0)->points(), int(c.arm1.size()));
        EXPECT_EQ(plot->GetTrace(1)->points(), int(c.arm2.size()));
        ClosePlotWithoutQuery(LivePlot(plot));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SpectralLoopScripted, ExceptionInAPassStopsWithTheLightPathClosed)
{
    TExEmSpectralScan* scan = nullptr;
    TPlot2dSpectralDlg* plot = showScan(makeScan(400, 402, 1, 0.1f, 1, 350, 1), scan);
    int reads = 0;
    scripted->onRead = [&](const std::string&) {
        if (++reads == 2)
            throw vexa::Exception("Counter lost");
    };
    ui.answerMessage(MrOk);
    CountingLamp lamp;
    EXPECT_EQ(RunSpectralScan(*scan, plot, 0, 0, 2, 0, 0, lamp), RunStopped);
    EXPECT_EQ(lamp.calls, (std::vector<std::string>{"lamp on", "lamp off"}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Counter lost");
    EXPECT_FALSE(plot->live());
    EXPECT_EQ(scripted->calls.back(), "hide count2");
    EXPECT_EQ(statusDisplay().text(OperationPanel), "");
}

} // namespace
} // namespace vexa::test

namespace vexa::test {
namespace {

TEST_F(SpectralLoopScripted, SynchronousScanFollowsAtTheOffsetAndCorrectsAtTheEmissionWavelength)
{
    // The emission-1 A correction file rises linearly: its normalised value
    // at y is y / 850.
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/em1a.cor").toStdString();
    writeCorrectionFile(path, 250, 850, 10, [](float nm) { return nm; });
    ASSERT_TRUE(CorrFiles().ChoosePath(TCorrFiles::Em1A, path));

    auto scan = std::make_unique<TSynSpectralScan>("Syn", 300, "Synchronous Scan");
    scan->SetDescription("Syn");
    scan->SetScanParameters(300, 400, 50, 0.1f, 1);
    TArmSettings ex;
    ex.Slit = 1.35f;
    scan->SetArmSettings(ex);
    TWaveArmSettings em;
    em.Wavelength = 50;
    em.Slit = 2.0f;
    scan->SetOffsetArmSettings(em);
    scan->SetCorrectionFlags(false, true, false);
    scan->Data().assign(3, 99.0f); // earlier data is dropped
    TSynSpectralScan& held = *scan;
    auto* container = new TMeasContainer("", 1000, "Synchronous Scan");
    container->AddScanAndShow(std::move(scan));
    auto* plot = dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
    scripted->signal = {{10, 0}, {20, 0}, {30, 0}};
    CountingLamp lamp;
    ASSERT_EQ(RunSynchronousScan(held, plot, 0, 1, 0, lamp), RunDone);
    const std::vector<std::string> expected{
        "show count1", "sample 1",  "mono0 300", "pol0 out 0", "slit0 1.35", "mono1 350",
        "pol1 out 0",  "slit1 2",   "detector1 0",
        "mono0 300",   "mono1 350", "read1 0",   "mono0 350",  "mono1 400",  "read1 0",
        "mono0 400",   "mono1 450", "read1 0",   "hide count1"};
    EXPECT_EQ(scripted->calls, expected);
    const std::vector<float> factors(held.OffsetCorrection().begin(), held.OffsetCorrection().end());
    ASSERT_EQ(factors.size(), 3u);
    EXPECT_FLOAT_EQ(factors[0], 350.0f / 850);
    EXPECT_FLOAT_EQ(factors[1], 400.0f / 850);
    EXPECT_FLOAT_EQ(factors[2], 450.0f / 850);
    EXPECT_NEAR(held.Data()[0], 10 * 850.0 / 350, 1e-3);
    EXPECT_NEAR(held.Data()[1], 20 * 850.0 / 400, 1e-3);
    EXPECT_NEAR(held.Data()[2], 30 * 850.0 / 450, 1e-3);
    CorrFiles().ChoosePath(TCorrFiles::Em1A, "");
}

} // namespace
} // namespace vexa::test
