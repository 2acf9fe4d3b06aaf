/*
 * Turns a bandpass in nm into a slit position and the position into controller steps, then
 * converts back for display. Callers give nm to SetBandpass, MoveTo clamps the position to the
 * range, and moveSteps sends the count and confirms the position. The four bandpass fields are
 * derived from Position, Resolution, Grooves and the range limits, so UpdateBandpass must follow a
 * change to one of these. SetGrooves has to run after a grating is selected, since until then the
 * nm values rest on the Grooves last held. Controller failures end up in LastError.
 */
#include "hardware/TSlitDevice.h"

#include "hardware/ControllerDevices.h"
#include "platform/Exceptions.h"
#include "hardware/ControllerLibrary.h"
#include "hardware/DeviceTexts.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StepRounding.h"
#include "hardware/TMonoDevice.h"
#include "platform/UiService.h"

#include <algorithm>

using vexa::controller;

namespace {
constexpr double SlitDispersion = 16.2; // nm x grooves per mm per slit step and unit
}

TSlitDevice::TSlitDevice(const vexa::HardwareKey& key)
{
    LoadFromRegistry(key);
    AssumePosition(0.0f);
}

void TSlitDevice::LoadFromRegistry(const vexa::HardwareKey& key)
{
    TRangeDevice::LoadFromRegistry(key);
    UpdateBandpass();
    ShowPosition();
}

void TSlitDevice::SetGrooves(const TMonoDevice& mono)
{
    if (const TGratingInfo* g = mono.Params->SelectedGratingInfo()) {
        if (g->GrooveDensity <= 0) {
            // Clearing Present also limits the message to once, as later calls find the slit
            // already absent. Grooves keeps its former value, so UpdateBandpass below still has a
            // usable divisor.
            if (Present) {
                Present = false;
                vexa::messageBox(QString::fromLatin1(vexa::format(
                                     "%s: the hardware configuration gives no groove density for "
                                     "its grating.\nThe device is treated as not present.",
                                     vexa::controllerDeviceName(DeviceNum).c_str())),
                                 QStringLiteral("Hardware configuration"), vexa::MsgIcon::Warning);
            }
        } else {
            Grooves = static_cast<float>(g->GrooveDensity);
        }
    }
    UpdateBandpass();
}

void TSlitDevice::UpdateBandpass()
{
    // Grooves are 1 or more (a grating without a density is refused above).
    const double perUnit = static_cast<double>(Resolution) * SlitDispersion / Grooves;
    // With Resolution 10 and 1200 grooves, perUnit is 10 x 16.2 / 1200 = 0.135 nm, so position 50
    // gives 6.75 nm. One step is 0.0135 nm whatever the Resolution.
    Bandpass = static_cast<float>(Position * perUnit);
    BandpassPerStep = static_cast<float>(SlitDispersion / Grooves);
    BandpassLo = static_cast<float>(RangeLo * perUnit);
    BandpassHi = static_cast<float>(RangeHi * perUnit);
}

float TSlitDevice::PositionForBandpass(float nm) const
{
    return static_cast<float>(
        vexa::checkedDivide(Grooves * static_cast<double>(nm), Resolution * SlitDispersion));
}

int32_t TSlitDevice::SetBandpass(float nm)
{
    return MoveTo(PositionForBandpass(nm));
}

int32_t TSlitDevice::CheckBandpass(const std::string& armName, float nm) const
{
    // Resolution is tested first because it is a factor of the divisor in PositionForBandpass.
    if (Resolution != 0.0f && CheckRange(PositionForBandpass(nm)) == 0)
        return 0;
    vexa::messageBox(QString::fromLatin1(vexa::format("%s slit gap out of range %.2f to %.2f steps",
                                                      armName.c_str(), BandpassLo, BandpassHi)),
                     QStringLiteral("Error: out of range"), vexa::MsgIcon::Warning);
    return -1;
}

void TSlitDevice::ClampBandpass(float& nm) const
{
    if (nm < BandpassLo)
        nm = BandpassLo;
    if (nm > BandpassHi)
        nm = BandpassHi;
}

// Mode 0 calibrates, initialises and moves to InitialPos, mode 1 takes over the gap the controller
// reports, and other modes or an absent slit only assume InitialPos. On failure mode becomes -1
// for the caller.
int32_t TSlitDevice::Initialise(int32_t& mode)
{
    LastError = 0;
    try {
        if (Present && mode == 0) {
            if (isControlledSlit()) {
                int32_t offset = ZeroOffset;
                if (Answered(controller().VorbReadDeviceCalib(vexa::applicationHandle(), &offset, DeviceNum)) != 0) {
                    LastError = ErrCalibRead;
                } else {
                    ZeroOffset = offset;
                    if (Answered(controller().VorbInitDevice(vexa::applicationHandle(), DeviceNum)) != 0) {
                        LastError = ErrInitDevice;
                    } else {
                        // The limit must be set before MoveTo, which clamps InitialPos to it and
                        // refreshes BandpassLo. An offset of 5 steps at Resolution 10 gives 0.5. A
                        // failed move leaves its code in LastError for the check below.
                        RangeLo = static_cast<float>(ZeroOffset / static_cast<double>(Resolution));
                        MoveTo(InitialPos);
                    }
                }
            }
        } else if (Present && mode == 1) {
            ReadGap();
        } else {
            AssumePosition(InitialPos);
            UpdateBandpass();
            ShowPosition();
        }
    } catch (const vexa::Exception&) {
        LastError = ErrException;
    }
    if (LastError != 0)
        mode = -1;
    return LastError;
}

int32_t TSlitDevice::moveSteps(float position)
{
    // With ZeroOffset 1 and Resolution 10, position 5.0 is sent as 50 - 1 = 49 steps, and ReadGap
    // turns 49 back into (1 + 49) / 10 = 5.0. The two formulas must change together.
    const int32_t steps = std::max(ZeroOffset, vexa::roundToInt32(position * static_cast<double>(Resolution)) - ZeroOffset);
    // Position still holds the old value here, so BeginMove receives the bandpass the slit is
    // leaving.
    UpdateBandpass();
    BeginMove(Bandpass);
    if (Answered(controller().VorbSetDevice(vexa::applicationHandle(), DeviceNum, steps)) != 0)
        return ErrMove;
    ConfirmPosition(position);
    return 0;
}

int32_t TSlitDevice::MoveTo(float position)
{
    LastError = 0;
    if (Present && isControlledSlit()) {
        ClampToRange(position);
        try {
            LastError = moveSteps(position);
        } catch (const vexa::Exception&) {
            LastError = ErrException;
        }
    }
    UpdateBandpass();
    ShowPosition();
    return LastError;
}

int32_t TSlitDevice::ReadGap()
{
    LastError = 0;
    if (Present) {
        try {
            int32_t steps = vexa::roundToInt32(Position * static_cast<double>(Resolution)) - ZeroOffset;
            if (Answered(controller().VorbReadDevice(vexa::applicationHandle(), &steps, DeviceNum)) != 0) {
                LastError = ErrPositionRead;
            } else {
                ConfirmPosition(static_cast<float>((ZeroOffset + static_cast<double>(steps)) / Resolution));
                // A gap read outside the range is moved to the nearer limit, so a read can drive
                // the slit. MoveTo then sets the LastError returned here.
                if (Position < RangeLo)
                    MoveTo(RangeLo);
                else if (Position > RangeHi)
                    MoveTo(RangeHi);
                UpdateBandpass();
            }
        } catch (const vexa::Exception&) {
            LastError = ErrException;
        }
    }
    ShowPosition();
    return LastError;
}

std::string TSlitDevice::ReadoutText() const
{
    return vexa::slitReadoutText(Bandpass);
}

void TSlitDevice::ShowPosition()
{
    if (!Present) {
        // Only its own readout: an absent slit without a slit device number
        // must not blank the readouts of the slits that are fitted.
        if (isControlledSlit())
            TRangeDevice::ShowLabelText(vexa::readoutLabel(DeviceNum), "");
        EndMoveDisplay();
        return;
    }
    TRangeDevice::ShowPosition();
}
