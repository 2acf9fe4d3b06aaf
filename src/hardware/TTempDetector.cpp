/*
 * Reads the sample temperature, checks typed temperatures and steps, and holds a measurement until
 * the target is reached. WaitForTemperature pumps messages and calls Tick, which looks for an
 * abort, takes a reading and judges it; WaitState carries the outcome back to the loop. The target
 * must be set before waiting, and EndWait closes a series of waits so that the next one starts
 * afresh. TCryostat has its own controller commands and settles by staying within a tolerance for
 * a set time.
 */
#include "hardware/TTempDetector.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StepRounding.h"
#include "platform/UiService.h"

#include <cmath>

using vexa::controller;
using vexa::statusDisplay;

namespace {
void refuse(const std::string& text)
{
    vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Error: out of range"),
                     vexa::MsgIcon::Warning);
}
} // namespace

// ---- TTempDetector

TTempDetector::TTempDetector(const vexa::HardwareKey& key) : Present(key.readBool("Present", false)) {}

// An absent detector answers 0 and leaves temperature untouched, so 0 alone does not prove that a
// value was read.
int32_t TTempDetector::ReadTemperature(float& temperature)
{
    if (!Present)
        return 0;
    return controller().VorbReadTemperature(vexa::applicationHandle(), &temperature);
}

int32_t TTempDetector::SetTemperature(float value)
{
    // Target is stored before the controller answers, so it holds the new value even when the call
    // fails.
    Target = value;
    return controller().VorbSetTemperature(vexa::applicationHandle(), value);
}

int32_t TTempDetector::InRange(float value) const
{
    return RangeLo <= value && value <= RangeHi ? 0 : -1;
}

void TTempDetector::SnapToResolution(float& value) const
{
    if (Present)
        value = static_cast<float>(vexa::snapToResolution(value, Resolution));
}

// The text is rewritten in snapped form even if the range check then refuses it, while value
// changes only on success. An absent detector takes any number, without snapping or range check.
int32_t TTempDetector::CheckTemperatureText(std::string& text, const std::string& prefix, float& value) const
{
    double typed = value;
    if (!vexa::readTypedNumber(text, prefix + " temperature", typed))
        return -1;
    float v = static_cast<float>(typed);
    SnapToResolution(v);
    text = vexa::format("%.*f", Decimals, v);
    if (Present && InRange(v) != 0) {
        refuse(vexa::format("%s temperature out of range %.*f%s to %.*f%s", prefix.c_str(), Decimals,
                            RangeLo, UnitText.c_str(), Decimals, RangeHi, UnitText.c_str()));
        return -1;
    }
    value = v;
    return 0;
}

int32_t TTempDetector::CheckStepText(std::string& text, float& value, const std::string& prefix,
                                     float maximum) const
{
    double typed = value;
    if (!vexa::readTypedNumber(text, prefix, typed))
        return -1;
    float v = static_cast<float>(typed);
    SnapToResolution(v);
    text = vexa::format("%.*f", Decimals, v);
    // The smallest step allowed is one Resolution. Written as a negated test, it also refuses a
    // NaN, for which both comparisons are false. Unlike the temperature check, it applies to an
    // absent detector too.
    if (!(Resolution <= v && v <= maximum)) {
        refuse(prefix + vexa::format(" out of range %.*f%s to %.*f%s", Decimals, Resolution,
                                     UnitText.c_str(), Decimals, maximum, UnitText.c_str()));
        return -1;
    }
    value = v;
    return 0;
}

// Blocks until the wait settles (0), or is aborted or a reading fails (3). HasWaitTimer outlives
// the call, so FirstWait is set again only after EndWait has cleared it; later waits of a series
// use the direction test in CheckSettled.
int32_t TTempDetector::WaitForTemperature()
{
    vexa::StatusDisplay& display = statusDisplay();
    display.beginMeasurement();
    WaitState = Waiting;
    rising_.reset();
    if (!HasWaitTimer) {
        HasWaitTimer = true;
        FirstWait = true;
    }
    while (WaitState == Waiting) {
        display.pumpMessagesFor(TickMs);
        Tick();
    }
    FirstWait = false;
    return WaitState == WaitSettled ? 0 : 3;
}

void TTempDetector::Tick()
{
    if (statusDisplay().abortRequested()) {
        WaitState = WaitAborted;
        return;
    }
    ReadAndShow();
    // A failed reading has already ended the wait, and judging the old Temperature could overwrite
    // that state with WaitSettled.
    if (WaitState == Waiting)
        CheckSettled();
}

void TTempDetector::showReading()
{
    vexa::StatusDisplay& display = statusDisplay();
    display.setText(vexa::ValueTemp, vexa::format("%.*f", Decimals, Temperature));
    if (!display.panelVisible(vexa::PanelTemp)) {
        display.setPanelVisible(vexa::PanelTemp, true);
        display.setText(vexa::LabelTemp, UnitText);
    }
}

void TTempDetector::ReadAndShow()
{
    if (ReadTemperature(Temperature) != 0) {
        WaitState = WaitReadFailed;
        return;
    }
    showReading();
}

std::string TTempDetector::targetText() const
{
    return vexa::format("%.*f%s", Decimals, Target, UnitText.c_str());
}

void TTempDetector::CheckSettled()
{
    vexa::StatusDisplay& display = statusDisplay();
    if (FirstWait) {
        if (Temperature > Target) {
            // The count is tested after the decrement, so a countdown of 2 settles on the third
            // reading at or below Target. A reading above Target leaves the count as it stands.
            display.setText(vexa::OperationPanel, "  Waiting to cool below " + targetText());
        } else if (--SettleCountdown < 0) {
            WaitState = WaitSettled;
        }
        return;
    }
    // A rising series waits to reach the target from below, a falling one
    // from above; which one is seen at the wait's first reading.
    if (!rising_)
        rising_ = Temperature < Target;
    // A first reading equal to Target counts as falling and settles at once. With Target 25.0 and
    // a first reading of 24.2, the wait ends at the first reading of 25.0 or more.
    const bool reached = *rising_ ? Temperature >= Target : Temperature <= Target;
    if (reached) {
        display.setText(vexa::OperationPanel, "  reading data value...");
        WaitState = WaitSettled;
    } else {
        display.setText(vexa::OperationPanel, "  Waiting for " + targetText() + "...");
    }
}

void TTempDetector::EndWait()
{
    vexa::StatusDisplay& display = statusDisplay();
    display.setPanelVisible(vexa::PanelTemp, false);
    display.setText(vexa::OperationPanel, "");
    // Makes the next WaitForTemperature the first of a new series.
    HasWaitTimer = false;
}

// ---- TCryostat

TCryostat::TCryostat(const vexa::HardwareKey& key) : TTempDetector(key)
{
    RangeLo = static_cast<float>(key.readFloat("RangeLo", RangeLo));
    RangeHi = static_cast<float>(key.readFloat("RangeHi", RangeHi));
    UnitText = " K ";
    Decimals = 1;
}

// A cryostat that does not answer the presence call is marked absent, so later reads return 0
// without calling the controller. EndWait then clears the display and sends its heater and local
// commands.
int32_t TCryostat::Initialise(int32_t mode)
{
    if (!Present || mode < 0)
        return 0;
    const int32_t r = controller().VorbCryostatPresent(vexa::applicationHandle());
    if (r != 0) {
        Present = false;
        return r;
    }
    EndWait();
    return 0;
}

int32_t TCryostat::SetTarget(int32_t stabilisationSeconds, bool autoPid, float tolerance, float target)
{
    Target = target;
    Tolerance = tolerance;
    // Five ticks count as one second, the same factor by which CheckSettled divides for its
    // display; 30 s gives 150 ticks.
    StabilisationTicks = stabilisationSeconds * 5;
    SettleCountdown = StabilisationTicks;
    const VorbHwnd h = vexa::applicationHandle();
    int32_t r = controller().VorbCryostatRemote(h);
    // Each command goes out only if the one before it returned 0, and the first failure is the
    // result.
    if (r == 0)
        r = controller().VorbCryostatSetPIDAuto(h, autoPid ? 1 : 0);
    if (r == 0)
        r = controller().VorbCryostatSet(h, target);
    return r;
}

int32_t TCryostat::SetHeaterAuto()
{
    const VorbHwnd h = vexa::applicationHandle();
    int32_t r = controller().VorbCryostatRemote(h);
    if (r == 0)
        r = controller().VorbCryostatSetHeaterAuto(h, 1);
    ReadingInProgress = false;
    return r;
}

int32_t TCryostat::ReadTemperature(float& temperature)
{
    if (!Present)
        return 0;
    return controller().VorbCryostatRead(vexa::applicationHandle(), &temperature);
}

void TCryostat::SetResolutionFor(float low, float high)
{
    // One limit at 200 or above is enough for the coarser step: 4.2 to 250 uses 0.1, 4.2 to 77
    // uses 0.01.
    if (low >= 200.0f || high >= 200.0f) {
        Resolution = 0.1f;
        Decimals = 1;
    } else {
        Resolution = 0.01f;
        Decimals = 2;
    }
}

void TCryostat::CheckRangeTexts(std::string& lowText, std::string& highText, float low, float high)
{
    // A text that is no number stays as typed, for the temperature check
    // that follows to refuse by its name.
    double lo = low;
    double hi = high;
    if (!vexa::parseTypedNumber(lowText, lo) || !vexa::parseTypedNumber(highText, hi))
        return;
    float l = static_cast<float>(lo);
    float h = static_cast<float>(hi);
    // The resolution depends on both limits, so it must be chosen before either is snapped or
    // formatted.
    SetResolutionFor(l, h);
    SnapToResolution(l);
    SnapToResolution(h);
    lowText = vexa::format("%.*f", Decimals, l);
    highText = vexa::format("%.*f", Decimals, h);
}

void TCryostat::ReadAndShow()
{
    // A tick that comes while a reading is still in progress (messages are
    // pumped meanwhile) starts no second one.
    if (ReadingInProgress)
        return;
    ReadingInProgress = true;
    if (ReadTemperature(Temperature) != 0) {
        WaitState = WaitReadFailed;
    } else {
        // Decimals follows the current reading here, so the target text changes its digits with
        // it.
        Decimals = Temperature >= 200.0f ? 1 : 2;
        showReading();
    }
    ReadingInProgress = false;
}

void TCryostat::CheckSettled()
{
    vexa::StatusDisplay& display = statusDisplay();
    // The added margin keeps a reading right at the tolerance inside: with Target 77.0 and
    // Tolerance 0.1, 77.1 counts and 77.2 does not.
    if (std::fabs(static_cast<double>(Temperature) - Target) < Tolerance + 0.005) {
        --SettleCountdown;
        display.setText(vexa::OperationPanel,
                        vexa::format("  Stabilising %ds...", SettleCountdown / 5 + 1));
        if (SettleCountdown < 0) {
            display.setText(vexa::OperationPanel, "  Reading data value..");
            WaitState = WaitSettled;
        }
    } else {
        // One reading outside the tolerance restarts the full count, so the stabilisation time has
        // to be unbroken.
        SettleCountdown = StabilisationTicks;
        display.setText(vexa::OperationPanel,
                        "  Waiting for " + targetText()
                            + vexa::format(" (\xB1%.*f)...", Decimals, Tolerance));
    }
}

void TCryostat::EndWait()
{
    // The answers of these calls are not looked at, so the display and the wait series are reset
    // even if the cryostat fails to respond.
    if (Present) {
        const VorbHwnd h = vexa::applicationHandle();
        controller().VorbCryostatRemote(h);
        controller().VorbCryostatSetHeaterAuto(h, 0);
        controller().VorbCryostatLocal(h);
    }
    TTempDetector::EndWait();
}
