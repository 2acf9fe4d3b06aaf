// The temperature sensor and the cryostat: reading, typed values, and the
// wait for a settled temperature (each message pump of the test display is
// one 200 ms timer interval).

#include "DeviceTestSupport.h"
#include "hardware/TTempDetector.h"

#include <gtest/gtest.h>

namespace vexa::test {
namespace {

// Builds the devices under test from hardware keys that it fills in first. The wait tests script
// one reading per pump in ctl.temperatures, so display.pumps tells how many readings a wait used
// before it ended.
class TemperatureTest : public DeviceTest {
protected:
    // Present is written before the object is built from the key. A key without it gives a sensor
    // that accepts temperatures outside the range, as the typed-value test shows at its end.
    TTempDetector sensor() const
    {
        const std::string key = hw("Sample\\TempSensor");
        setInt(key, "Present", 1);
        return TTempDetector(HardwareKey(key));
    }
    std::unique_ptr<TCryostat> cryostat() const
    {
        const std::string key = hw("Sample\\Cryostat");
        setInt(key, "Present", 1);
        // The targets used below, 77 K and 200 K, must lie inside this range.
        setFloat(key, "RangeLo", 4.0);
        setFloat(key, "RangeHi", 325.0);
        return std::make_unique<TCryostat>(HardwareKey(key));
    }
};

TEST_F(TemperatureTest, CryostatStabilisesWithinToleranceFromEitherSide)
{
    auto c = cryostat();
    // Two seconds of settling in 200 ms ticks give the countdown of 10 checked below. The wait
    // then takes eleven readings inside the band, one more than the countdown.
    ASSERT_EQ(c->SetTarget(2, true, 0.1f, 77.0f), 0);
    EXPECT_EQ(ctl.calls, (std::vector<std::string>{"CryostatRemote", "CryostatSetPIDAuto 1", "CryostatSet 77"}));
    EXPECT_EQ(c->SettleCountdown, 10);
    // Outside the band, then 77.104 (0.104 < 0.105), eleven ticks inside
    // it from above and below.
    ctl.temperatures = {80.0f, 77.104f, 76.96f, 77.0f, 77.05f, 76.9f, 77.1f, 77.0f, 77.0f, 77.0f, 77.0f, 77.0f};
    EXPECT_EQ(c->WaitForTemperature(), 0);
    EXPECT_EQ(display.pumps, 12);
    // One text per reading, then the closing one: 1 waiting + 5 at 2s + 6 at 1s + 1 = 13. The
    // literal is split after \xB1 because a hex escape takes in every hex digit that follows, here
    // the 0 of 0.10.
    const std::vector<std::string> expected{
        "  Waiting for 77.00 K  (\xB1" "0.10)...",
        "  Stabilising 2s...", "  Stabilising 2s...", "  Stabilising 2s...", "  Stabilising 2s...",
        "  Stabilising 2s...",
        "  Stabilising 1s...", "  Stabilising 1s...", "  Stabilising 1s...", "  Stabilising 1s...",
        "  Stabilising 1s...", "  Stabilising 1s...", "  Reading data value.."};
    EXPECT_EQ(display.operationTexts, expected);
    EXPECT_EQ(display.text(ValueTemp), "77.00");
    // The panel is still up after the wait has returned; taking it down is a separate step, shown
    // with EndWait in the sensor test.
    EXPECT_TRUE(display.panelVisible(PanelTemp));
    EXPECT_EQ(display.text(LabelTemp), " K ");
}

TEST_F(TemperatureTest, CryostatLeavingTheBandRestartsTheCountdown)
{
    auto c = cryostat();
    c->SetTarget(1, false, 0.5f, 200.0f);
    // One second gives a countdown of 5, so six readings in a row must lie within 0.5 K. The two
    // at 200.2 are lost when 201.0 leaves the band, and the six that follow bring the total to 9.
    // If the countdown merely paused, the wait would end at the seventh reading.
    ctl.temperatures = {200.2f, 200.2f, 201.0f, 200.0f, 200.0f, 200.0f, 200.0f, 200.0f, 200.0f};
    EXPECT_EQ(c->WaitForTemperature(), 0);
    EXPECT_EQ(display.pumps, 9);
    EXPECT_EQ(display.text(ValueTemp), "200.0"); // 200 K and above: one decimal
}

TEST_F(TemperatureTest, ReadingDecimalsFollowTheTemperature)
{
    auto c = cryostat();
    // The two rows sit on either side of the switch in format: 200 itself already has one decimal,
    // anything just below it two.
    const struct { float t; const char* shown; } table[] = {{200.0f, "200.0"}, {199.9f, "199.90"}};
    for (const auto& row : table) {
        ctl.temperatures = {row.t};
        c->ReadAndShow();
        EXPECT_EQ(display.text(ValueTemp), row.shown);
    }
}

TEST_F(TemperatureTest, SensorFirstWaitCoolsThenCountsLaterWaitsFollowTheSeries)
{
    // One sensor object serves all three waits, since the first wait behaves differently from
    // those after it.
    TTempDetector s = sensor();
    s.Target = 20.0f;
    s.SettleCountdown = 2;
    ctl.temperatures = {25.0f, 20.0f, 19.8f, 19.8f};
    EXPECT_EQ(s.WaitForTemperature(), 0);
    EXPECT_EQ(display.pumps, 4);
    EXPECT_EQ(display.operationTexts.front(), "  Waiting to cool below 20.0\xB0" "C");

    // Rising: waits until the target is reached from below.
    display.pumps = 0;
    // Pumps and texts pile up over successive waits, so both are emptied to make the next checks
    // cover this wait alone.
    display.operationTexts.clear();
    s.Target = 25.0f;
    // 24.8 is still short of 25.0 and gets a second waiting text. The first reading at the target
    // ends the wait, with no stabilising texts in between.
    ctl.temperatures = {21.0f, 24.8f, 25.0f};
    EXPECT_EQ(s.WaitForTemperature(), 0);
    EXPECT_EQ(display.pumps, 3);
    EXPECT_EQ(display.operationTexts, (std::vector<std::string>{"  Waiting for 25.0\xB0" "C...",
                                                                 "  Waiting for 25.0\xB0" "C...",
                                                                 "  reading data value..."}));
    // Falling: a reading above the target is no settled temperature.
    display.pumps = 0;
    s.Target = 15.0f;
    // 15.2 is only 0.2 above the target yet does not end the wait; 14.9 does.
    ctl.temperatures = {24.0f, 18.0f, 15.2f, 14.9f};
    EXPECT_EQ(s.WaitForTemperature(), 0);
    EXPECT_EQ(display.pumps, 4);

    s.EndWait();
    EXPECT_FALSE(display.panelVisible(PanelTemp));
    EXPECT_EQ(display.text(OperationPanel), "");
}

TEST_F(TemperatureTest, AbortAndFailedReadingEndTheWaitWithThree)
{
    TTempDetector s = sensor();
    s.Target = 0.0f;
    ctl.temperatures = {30.0f, 30.0f, 30.0f};
    // The readings stay at 30 against a target of 0, so the wait cannot end by temperature. The
    // hook asks for the abort when the pump count reaches 3.
    display.onPump = [](RecordingDisplay& d) {
        if (d.pumps == 3)
            d.requestAbort();
    };
    EXPECT_EQ(s.WaitForTemperature(), 3);
    // Both endings return 3, so WaitState is what tells an abort from a failed reading.
    EXPECT_EQ(s.WaitState, TTempDetector::WaitAborted);

    display.onPump = nullptr;
    ctl.answers["ReadTemperature"] = 2;
    EXPECT_EQ(s.WaitForTemperature(), 3); // BeginMeasurement re-arms the abort state
    EXPECT_EQ(s.WaitState, TTempDetector::WaitReadFailed);
}

TEST_F(TemperatureTest, TypedTemperaturesAndStepsWithTheirMessages)
{
    TTempDetector s = sensor();
    std::string text = "0.1";
    float value = 1.0f;
    ui.answerMessage(MrOk);
    // A refused entry is still rewritten in the text, here from 0.1 to 0.0, while the number keeps
    // its former value.
    EXPECT_EQ(s.CheckStepText(text, value, "Accuracy band", 5.0f), -1);
    EXPECT_EQ(text, "0.0");
    EXPECT_FLOAT_EQ(value, 1.0f);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QString::fromLatin1("Accuracy band out of range 0.2\xB0" "C to 5.0\xB0" "C"));
    EXPECT_EQ(ui.messages()[0].caption, QStringLiteral("Error: out of range"));
    EXPECT_EQ(ui.messages()[0].icon, MsgIcon::Warning);

    // Emptying the record makes messages()[0] the message of the next refusal.
    ui.clear();
    ui.answerMessage(MrOk);
    text = "60";
    EXPECT_EQ(s.CheckTemperatureText(text, "Start", value), -1);
    EXPECT_EQ(ui.messages()[0].text, QString::fromLatin1("Start temperature out of range 0.0\xB0" "C to 50.0\xB0" "C"));
    // The result fits a grid of 0.2: 20.35 / 0.2 = 101.75, rounded to 102, and 102 * 0.2 = 20.4.
    text = "20.35";
    EXPECT_EQ(s.CheckTemperatureText(text, "Start", value), 0);
    EXPECT_EQ(text, "20.4");

    // Too many resolution steps for 32 bits: the range message, unsnapped.
    ui.clear();
    ui.answerMessage(MrOk);
    // On a 0.2 grid this would be 25,000,000,000 steps, while a signed 32-bit integer ends at
    // 2,147,483,647. The text still gets its one decimal, and value keeps the 20.4 accepted
    // before.
    text = "5e9";
    EXPECT_EQ(s.CheckTemperatureText(text, "Start", value), -1);
    EXPECT_EQ(text, "5000000000.0");
    EXPECT_FLOAT_EQ(value, 20.4f);
    ASSERT_EQ(ui.messages().size(), 1u);

    // A sensor that is not present takes any temperature.
    TTempDetector absent{HardwareKey(hw("Sample\\Nothing"))};
    text = "500";
    EXPECT_EQ(absent.CheckTemperatureText(text, "Start", value), 0);
    EXPECT_FLOAT_EQ(value, 500.0f);
}

TEST_F(TemperatureTest, CryostatRangeTextsAndPresence)
{
    auto c = cryostat();
    std::string lo = "77.123";
    std::string hi = "150";
    // Valid numbers are rewritten with two decimals, so 77.123 loses its last digit.
    c->CheckRangeTexts(lo, hi, 0.0f, 0.0f);
    EXPECT_EQ(lo, "77.12");
    EXPECT_EQ(hi, "150.00");
    hi = "x";
    // No number: both stay as typed, for the temperature check to refuse
    // by name, never the values given.
    c->CheckRangeTexts(lo, hi, 100.0f, 250.0f);
    EXPECT_EQ(lo, "77.12");
    EXPECT_EQ(hi, "x");
    ui.answerMessage(MrOk);
    float value = 250.0f;
    // Text that is no number is left as typed and quoted in the message, unlike an out-of-range
    // number, which is reformatted.
    EXPECT_EQ(c->CheckTemperatureText(hi, "Stop", value), -1);
    EXPECT_EQ(hi, "x");
    EXPECT_FLOAT_EQ(value, 250.0f);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Stop temperature: 'x' is not a valid floating point value"));
    EXPECT_EQ(ui.messages()[0].caption, QStringLiteral("Fault in entering parameter"));

    // The controller's answer overrides the configuration: cryostat() has set Present to 1, but a
    // nonzero answer here is returned by Initialise and clears the flag.
    ctl.answers["CryostatPresent"] = 1;
    EXPECT_EQ(c->Initialise(0), 1);
    EXPECT_FALSE(c->Present);
}

} // namespace
} // namespace vexa::test
