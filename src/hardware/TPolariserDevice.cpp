/*
 * Moves and reads one polariser through the controller library and keeps the stored in flag, angle
 * and readout in step with its answers. Every controller call goes through Answered, and zero
 * means success. Initialise builds on ReadPolariser and SetPolariser, both of which refresh the
 * readout on success; CheckAngleText only validates typed text and moves nothing.
 */
#include "hardware/TPolariserDevice.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StepRounding.h"
#include "platform/UiService.h"

using vexa::controller;

namespace {
constexpr int32_t PolariserInBeam = 5;
}

int32_t TPolariserDevice::Initialise(int32_t& mode)
{
    int32_t r = 0;
    if (Present && mode == 0) {
        r = ReadPolariser();
        // InBeam holds what was just read, so only the angle changes here and the polariser stays
        // in or out as found.
        if (r == 0)
            r = SetPolariser(InBeam, InitialPos);
    } else if (Present && mode == 1) {
        r = ReadPolariser();
    } else {
        InBeam = false;
        AssumePosition(InitialPos);
        ShowPosition();
    }
    if (r != 0)
        mode = -1;
    return r;
}

int32_t TPolariserDevice::SetPolariser(bool in, float angle)
{
    if (!Present)
        return 0;
    // With Resolution 0.5, an angle of 45 is sent as 90 steps.
    const int32_t r = Answered(controller().VorbSetPolariser(vexa::applicationHandle(), DeviceNum,
                                                             in ? PolariserInBeam : 0,
                                                             vexa::roundedQuotient(angle, Resolution)));
    if (r == 0) {
        ConfirmPosition(angle);
        InBeam = in;
        ShowPosition();
    }
    return r;
}

int32_t TPolariserDevice::ReadPolariser()
{
    if (!Present)
        return 0;
    int32_t state = InBeam ? PolariserInBeam : 0;
    int32_t r = Answered(controller().VorbReadPolariser(vexa::applicationHandle(), &state, DeviceNum));
    if (r != 0)
        return r;
    // Stored before the angle is read: if that second call fails, the new flag stays with the old
    // angle and the readout is not refreshed.
    InBeam = state != 0;
    int32_t steps = vexa::roundedQuotient(Position, Resolution);
    r = Answered(controller().VorbReadDevice(vexa::applicationHandle(), &steps, DeviceNum));
    if (r == 0) {
        ConfirmPosition(static_cast<float>(steps * static_cast<double>(Resolution)));
        ShowPosition();
    }
    return r;
}

void TPolariserDevice::ShowPosition()
{
    if (InBeam) {
        TRangeDevice::ShowPosition();
        return;
    }
    ShowLabelText(vexa::readoutLabel(DeviceNum), "");
    EndMoveDisplay();
}

int32_t TPolariserDevice::CheckAngleText(std::string& text, const std::string& armName,
                                         float& angle) const
{
    double typed = angle;
    if (!vexa::readTypedNumber(text, armName + " polariser angle", typed))
        return -1;
    // With Resolution 0.04, a typed 10.05 snaps to 10.04, is shown as 10.0 and is returned as
    // 10.0.
    double value = vexa::snapToResolution(typed, Resolution);
    // The combo box shows tenths; the value is what it shows.
    text = vexa::format("%.1f", value);
    vexa::parseTypedNumber(text, value);
    const float snapped = static_cast<float>(value);
    // The rounded value is tested, so on failure text is already rewritten while angle keeps its
    // old value.
    if (CheckRange(snapped) != 0) {
        vexa::messageBox(QString::fromLatin1(vexa::format(
                             "%s polariser angle out of range %.1f\xB0 to %.2f\xB0", armName.c_str(),
                             RangeLo, RangeHi)),
                         QStringLiteral("Error: out of range"), vexa::MsgIcon::Warning);
        return -1;
    }
    angle = snapped;
    return 0;
}
