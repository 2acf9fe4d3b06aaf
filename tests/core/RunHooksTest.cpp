// The run hooks of the fixed-wavelength and decay scans: arm positioning,
// the main window around a run, the sample temperature.
#include "ScanFixtures.h"
#include "core/ScanLoop.h"
#include "core/TTimeScan.h"

#include <gtest/gtest.h>

using namespace vexa::test;

namespace {

// Writes into the instrument's call list instead of its own, so that the lamp's place among the
// arm movements can be checked. It holds a reference, so the instrument has to outlive it.
class FakeLamp : public vexa::SwitchableLamp {
public:
    explicit FakeLamp(FakeInstrument& hw) : hw_(hw) {}
    int SwitchOn() override
    {
        hw_.calls.push_back("lamp on");
        // Runs after the call is noted and before the answer is returned, so an operator's abort
        // can arrive while the lamp is switching.
        if (onSwitch)
            onSwitch();
        return answer;
    }
    int SwitchOff() override
    {
        hw_.calls.push_back("lamp off");
        return answer;
    }
    int answer = 0;
    std::function<void()> onSwitch;

private:
    FakeInstrument& hw_;
};

// The excitation settings appear in the calls as device 0 and the emission settings under the
// number of emArm. The emission polariser is left at its defaults, which show up as "out 0".
std::unique_ptr<TTemperatureScan> positionedScan(int emArm)
{
    auto s = std::make_unique<TTemperatureScan>("t", 400, "Temperature Scan");
    TWaveArmSettings ex;
    ex.Wavelength = 280;
    ex.PolIn = 1;
    ex.PolAngle = 90;
    ex.Slit = 2;
    TWaveArmSettings em;
    em.Wavelength = 450;
    em.Slit = 4;
    em.DetIndex = 1;
    s->SetExArmSettings(ex);
    s->SetEmArmSettings(em);
    s->SetEmArm(emArm);
    return s;
}

} // namespace

TEST(RunHooks, PositionArmsStepsInOrderUntilAFailureOrAbort)
{
    // The full sequence, from which each case expects a leading part. The sample position is
    // counted from 0 in the call and from 1 in the device text, so 2 becomes "sample 3".
    const std::vector<std::string> allSteps = {
        "sample 3", "mono0 280", "pol0 in 90", "slit0 2", "mono2 450",
        "pol2 out 0", "slit2 4", "detector2 1", "lamp on"};
    // A failing step yields 10 and counts as done, since it was attempted: slit0 is fourth, hence
    // 4. An abort yields 3 and is also noticed after the last step, with nine steps done. An
    // unusable arm number is refused before the sample moves.
    struct Case {
        const char* name;
        int emArm;
        std::string failingStep;   // answers 1
        std::string abortAfter;    // the operator aborts after this step
        bool abortFirst;
        int result;
        size_t stepsDone;
    } cases[] = {
        {"all steps", 2, "", "", false, 0, 9},
        {"a failing slit is a hardware error", 2, "slit0", "", false, 10, 4},
        {"a failing detector selection", 2, "detector2", "", false, 10, 8},
        {"a failing lamp", 2, "lamp", "", false, 10, 9},
        {"abort before the first step", 2, "", "", true, 3, 0},
        {"abort part-way stops the next step", 2, "", "mono2 450", false, 3, 5},
        {"abort during the last step", 2, "", "lamp on", false, 3, 9},
        {"no emission arm moves nothing", 0, "", "", false, 10, 0},
        {"an arm beyond the second moves nothing", 3, "", "", false, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstrument hw;
        FakeRunWindow window;
        FakeLamp lamp(hw);
        window.abort = c.abortFirst;
        // The lamp is a separate object and does not consult the instrument's table of failures,
        // so it has to be told through its own answer.
        if (c.failingStep == "lamp")
            lamp.answer = 1;
        else if (!c.failingStep.empty())
            hw.failures[c.failingStep] = 1;
        // An empty abortAfter matches no call, so cases without an abort use the same hook.
        hw.afterStep = [&](const std::string& call) {
            if (call == c.abortAfter)
                window.abort = true;
        };
        // The instrument does not see the lamp being switched, so the lamp passes its step on to
        // the shared hook.
        lamp.onSwitch = [&] { hw.afterStep("lamp on"); };
        auto s = positionedScan(c.emArm);
        EXPECT_EQ(s->PositionArms(lamp, 2), c.result);
        // Comparing the complete list also proves that nothing moved after the step that stopped
        // the sequence.
        EXPECT_EQ(hw.calls, std::vector<std::string>(allSteps.begin(), allSteps.begin() + static_cast<ptrdiff_t>(c.stepsDone)));
    }
}

TEST(RunHooks, FirstEmissionArmIsDriven)
{
    FakeInstrument hw;
    FakeRunWindow window;
    FakeLamp lamp(hw);
    auto s = positionedScan(1);
    EXPECT_EQ(s->PositionArms(lamp, 0), 0);
    // The same settings as above on arm 1: just the device numbers of the emission side change,
    // from 2 to 1.
    EXPECT_EQ(hw.calls, (std::vector<std::string>{"sample 1", "mono0 280", "pol0 in 90", "slit0 2",
                                                  "mono1 450", "pol1 out 0", "slit1 4", "detector1 1",
                                                  "lamp on"}));
}

TEST(RunHooks, FixedWavelengthBeginAndEnd)
{
    FakeInstrument hw;
    FakeRunWindow window;
    auto s = positionedScan(2);
    s->BeginRun();
    s->EndRun();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"begin", "OperationPanel='  Initialising Scan...'",
                                                      "RepeatsPanel hidden", "end", "OperationPanel=''"}));
    // The counter follows the emission arm, here 2, and the end of the run hides the one its
    // beginning showed.
    EXPECT_EQ(hw.calls, (std::vector<std::string>{"show count2", "hide count2"}));
}

TEST(RunHooks, DecayBeginAndEnd)
{
    struct Case {
        const char* name;
        int emArm;
        bool temperatureSource;
        std::vector<std::string> begin;
        std::string countsLabel;
    } cases[] = {
        {"no temperature source", 1, false, {"LampLabel=' Lamp '", "LabelQcCounts=' Hz'"}, "LabelEm1Counts"},
        {"cryostat fitted", 2, true,
         {"LampLabel=' Lamp '", "LabelQcCounts=' Hz'", "LabelTemp=' K '", "ValueTemp='77.4'", "PanelTemp shown"},
         "LabelEm2Counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeInstrument hw;
        FakeRunWindow window;
        hw.temperatureSource = c.temperatureSource;
        hw.temperature = 77.36f;
        hw.temperatureUnit = " K ";
        TTimeScan s("d", 5000, "Time Scan");
        s.SetEmArm(c.emArm);
        s.BeginRun();
        // The reading of 77.36 is displayed with one decimal, while the scan keeps the full value,
        // as the next check shows.
        EXPECT_EQ(window.calls, c.begin);
        // Without a source the temperature stays 0, even though the fake has a reading prepared.
        EXPECT_EQ(s.GetTemperature(), c.temperatureSource ? 77.36f : 0.0f);
        // Cleared so that the calls of EndRun can be compared alone.
        window.calls.clear();
        s.EndRun();
        // Both cases expect the same ending apart from the counts label. The temperature panel is
        // hidden even where it was not shown, so EndRun need not remember what BeginRun did.
        EXPECT_EQ(window.calls,
                  (std::vector<std::string>{"RepeatsPanel hidden", "end", "OperationPanel=''", "LampLabel=' '",
                                            "LabelQcCounts=' counts'", c.countsLabel + "=' counts'",
                                            "PanelQcCount hidden", "PanelTemp hidden"}));
    }
}

TEST(RunHooks, BusyTemperatureReadingLeavesItCleared)
{
    FakeInstrument hw;
    FakeRunWindow window;
    hw.temperatureResult = 10;
    TTimeScan s("d", 5000, "Time Scan");
    // An earlier reading is planted first; without it the cleared state could not be told from one
    // that had not been set.
    s.SetTemperature(" K ", 300);
    EXPECT_EQ(s.ReadTemperature(), 10);
    // A failed reading must not leave the old 300 K behind, where it could be taken for the
    // temperature of this run.
    EXPECT_EQ(s.GetTemperature(), 0);
    EXPECT_EQ(s.GetTemperatureUnit(), "");
    EXPECT_EQ(s.WaitControllerFree("SetLampProperties"), 0);
    EXPECT_EQ(hw.calls.back(), "wait SetLampProperties");
}

TEST(RunHooks, WithoutServicesTheHooksRaise)
{
    TTimeScan s("d", 5000, "Time Scan");
    // The arm is valid, so the exception can be put down to the absent instrument and window,
    // which the other tests supply simply by creating the fakes.
    s.SetEmArm(1);
    EXPECT_THROW(s.BeginRun(), vexa::Exception);
}
