/*
 * Moves and reads controller devices and tracks how far the held position can be relied on. Each
 * command's answer goes through Answered, which withdraws that reliance on failure;
 * ConfirmPosition restores it after a success, and AssumePosition sets a position without it.
 * TRangeDevice converts between position units and steps through Resolution and wraps moves in a
 * display state: BeginMove may grey the readout, and ShowPosition writes the text and ends that
 * state.
 */
#include "hardware/TBasicDevice.h"

#include "hardware/ControllerDevices.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StepRounding.h"
#include "platform/UiService.h"

#include <cmath>

using vexa::controller;
using vexa::statusDisplay;

// ---- TBasicDevice

TBasicDevice::TBasicDevice(const vexa::HardwareKey& key)
{
    // Named with its class because a virtual call in a constructor would not reach a derived
    // override anyway; derived constructors load their own values.
    TBasicDevice::LoadFromRegistry(key);
}

void TBasicDevice::LoadFromRegistry(const vexa::HardwareKey& key)
{
    Present = key.readBool("Present", false);
    DeviceNum = key.readInteger("DeviceNum", 0);
    InitialPos = static_cast<float>(key.readFloat("InitialPos", 0.0));
}

int32_t TBasicDevice::Initialise(int32_t mode)
{
    if (Present && mode == 0)
        return MoveTo(InitialPos);
    if (Present && mode == 1)
        return ReadPosition();
    AssumePosition(InitialPos);
    return 0;
}

int32_t TBasicDevice::MoveTo(float position)
{
    if (!Present)
        return 0;
    const int32_t r = Answered(controller().VorbSetDevice(vexa::applicationHandle(), DeviceNum,
                                                          vexa::roundToInt32(position)));
    if (r == 0)
        ConfirmPosition(position);
    return r;
}

int32_t TBasicDevice::ReadPosition()
{
    if (!Present)
        return 0;
    // A controller that writes nothing leaves the position as it was.
    int32_t value = vexa::roundToInt32(Position);
    const int32_t r = Answered(controller().VorbReadDevice(vexa::applicationHandle(), &value, DeviceNum));
    if (r == 0)
        ConfirmPosition(static_cast<float>(value));
    return r;
}

int32_t TBasicDevice::MoveUnlessAt(float position)
{
    // Exact comparison works because MoveTo stores the requested position itself, not the rounded
    // steps.
    if (StateKnown_ && Position == position)
        return 0;
    return MoveTo(position);
}

// Success does not make the state known here; the caller must still call ConfirmPosition.
int32_t TBasicDevice::Answered(int32_t answer)
{
    if (answer != 0)
        StateKnown_ = false;
    return answer;
}

void TBasicDevice::ConfirmPosition(float position)
{
    Position = position;
    StateKnown_ = true;
}

void TBasicDevice::AssumePosition(float position)
{
    Position = position;
    StateKnown_ = false;
}

// ---- TRangeDevice

TRangeDevice::TRangeDevice(const vexa::HardwareKey& key)
{
    // The base part is default-constructed, so its values are read once, through the call below.
    TRangeDevice::LoadFromRegistry(key);
}

void TRangeDevice::LoadFromRegistry(const vexa::HardwareKey& key)
{
    TBasicDevice::LoadFromRegistry(key);
    RangeLo = static_cast<float>(key.readFloat("RangeLo", 0.0));
    RangeHi = static_cast<float>(key.readFloat("RangeHi", 0.0));
    Resolution = static_cast<float>(key.readFloat("Resolution", 0.0));
    // Needs Present and DeviceNum from the base load, and Resolution from the line above.
    RefuseWithoutResolution("resolution");
}

void TRangeDevice::RefuseWithoutResolution(const char* what)
{
    if (!Present || Resolution != 0.0f)
        return;
    Present = false;
    vexa::messageBox(QString::fromLatin1(vexa::format(
                         "%s: the hardware configuration gives no %s.\n"
                         "The device is treated as not present.",
                         vexa::controllerDeviceName(DeviceNum).c_str(), what)),
                     QStringLiteral("Hardware configuration"), vexa::MsgIcon::Warning);
}

int32_t TRangeDevice::Initialise(int32_t& mode)
{
    int32_t r = 0;
    if (Present && mode == 0) {
        BeginMove(InitialPos);
        r = MoveTo(InitialPos);
    } else if (Present && mode == 1) {
        // ReadPosition updates the readout only on success; after a failure the old text stays.
        r = ReadPosition();
    } else {
        AssumePosition(InitialPos);
        ShowPosition();
    }
    if (r != 0)
        mode = -1;
    return r;
}

int32_t TRangeDevice::MoveTo(float position)
{
    if (!Present)
        return 0;
    BeginMove(position);
    // At Resolution 0.5, position 10.2 is 20.4 steps, so 20 is sent, while Position keeps 10.2.
    // Reading those 20 steps back gives 10.0.
    const int32_t steps = vexa::roundedQuotient(position, Resolution);
    const int32_t r = Answered(controller().VorbSetDevice(vexa::applicationHandle(), DeviceNum, steps));
    if (r == 0)
        ConfirmPosition(position);
    // Also after a failed move: the readout must not stay grey and busy.
    ShowPosition();
    return r;
}

int32_t TRangeDevice::ReadPosition()
{
    if (!Present)
        return 0;
    // Preset from the held position, so a controller that answers 0 without writing leaves it
    // unchanged to within one rounding to a step.
    int32_t steps = vexa::roundedQuotient(Position, Resolution);
    const int32_t r = Answered(controller().VorbReadDevice(vexa::applicationHandle(), &steps, DeviceNum));
    if (r == 0) {
        ConfirmPosition(static_cast<float>(steps * static_cast<double>(Resolution)));
        ShowPosition();
    }
    return r;
}

// A NaN fails both comparisons and passes through unchanged, whereas CheckRange answers -1 for it.
void TRangeDevice::ClampToRange(float& position) const
{
    if (position < RangeLo)
        position = RangeLo;
    if (position > RangeHi)
        position = RangeHi;
}

int32_t TRangeDevice::CheckRange(float position) const
{
    return RangeLo <= position && position <= RangeHi ? 0 : -1;
}

void TRangeDevice::BeginMove(float target)
{
    // From 500, a move to 504 leaves the display alone and one to 505 marks it as moving. Written
    // as a negation so that a NaN distance counts as a short move.
    if (!(std::fabs(static_cast<double>(target) - Position) >= 5.0)) {
        MovingDisplay = false;
        return;
    }
    statusDisplay().setBusyCursor(true);
    GreyLabel(vexa::readoutLabel(DeviceNum));
    statusDisplay().setText(vexa::OperationPanel, vexa::movingText(DeviceNum, target));
    MovingDisplay = true;
}

void TRangeDevice::GreyLabel(const std::string& label)
{
    if (!label.empty())
        statusDisplay().setGrey(label, true);
}

void TRangeDevice::ShowLabelText(const std::string& label, const std::string& text)
{
    if (label.empty())
        return;
    statusDisplay().setText(label, text);
    // The colour is restored only on a label that is grey, so ordinary updates leave it alone.
    if (statusDisplay().isGrey(label))
        statusDisplay().setGrey(label, false);
}

std::string TRangeDevice::ReadoutText() const
{
    return vexa::positionText(DeviceNum, Position);
}

void TRangeDevice::ShowPosition()
{
    ShowLabelText(vexa::readoutLabel(DeviceNum), ReadoutText());
    EndMoveDisplay();
}

void TRangeDevice::EndMoveDisplay()
{
    // Only the device that began a moving display clears it; the panel text and busy cursor are
    // shared with other devices.
    if (!MovingDisplay)
        return;
    statusDisplay().setText(vexa::OperationPanel, "");
    statusDisplay().setBusyCursor(false);
    MovingDisplay = false;
}
