/*
 * Converts wavelengths into moves of a monochromator drive and validates typed wavelengths and
 * steps. An ordinary stepper is left to TRangeDevice, while a micro-stepper goes from wavelength
 * to grating angle to drive steps, using the selected grating's calibration in Params. Initialise
 * refreshes the drive-A calibration from the controller, so it belongs before the first
 * micro-stepper move. The text checks change the caller's value only on acceptance, but rewrite
 * the text once it has been parsed.
 */
#include "hardware/TMonoDevice.h"

#include "hardware/ControllerLibrary.h"
#include "hardware/DeviceTexts.h"
#include "hardware/HardwareKeys.h"
#include "hardware/StatusDisplay.h"
#include "hardware/StepRounding.h"
#include "platform/UiService.h"

#include <cmath>
#include <numbers>

using vexa::controller;

TMonoDevice::TMonoDevice(const vexa::HardwareKey& key)
    : Params(std::make_unique<TMonoParams>(key.path()))
{
    // Params must already exist here, because LoadFromRegistry dereferences it. Called from a
    // constructor, it runs this class's version even if a further class overrides it.
    LoadFromRegistry(key);
    const vexa::HardwareKey steps = key.subKey("StepSizes");
    if (steps.exists()) {
        for (size_t i = 0; i < StepSizes.size(); ++i) {
            // The same value names the parameter record writes ("Step0" to
            // "Step6"): reading "Step1" to "Step7" would shift every step
            // by one and leave the last one unset.
            const std::string name = "Step" + std::to_string(i);
            // A missing value leaves its step at the 0 set by the member initialiser.
            if (steps.has(name))
                StepSizes[i] = steps.readInteger(name, 0);
        }
    }
}

void TMonoDevice::LoadFromRegistry(const vexa::HardwareKey& key)
{
    TRangeDevice::LoadFromRegistry(key);
    // The record is loaded before ShowPosition, which takes the caption from the selected grating.
    Params->Load();
    ShowPosition();
    AssumePosition(0.0f);
}

int32_t TMonoDevice::Initialise(int32_t& mode)
{
    if (mode >= 0 && IsMicroStepper()) {
        // The controller of this build writes no out-value: start from what
        // the gratings hold, so that a silent answer changes nothing.
        std::array<TCalibInfo, 3> calib{};
        for (size_t i = 0; i < calib.size(); ++i) {
            const TGratingInfo& g = *Params->Gratings[i];
            calib[i] = {g.DriveA.DatumOffset, g.DriveA.Linearisation, g.GrooveDensity};
        }
        const int32_t r = Answered(controller().VorbReadMicroStepperDeviceCalib(vexa::applicationHandle(),
                                                                               calib.data(), DeviceNum));
        if (r != 0) {
            // Without its calibration the drive would go to wrong wavelengths.
            mode = -1;
            // The base initialisation still runs, with mode -1, but its answer is dropped so that
            // the caller gets the calibration failure.
            TRangeDevice::Initialise(mode);
            return r;
        }
        for (size_t i = 0; i < calib.size(); ++i)
            Params->Gratings[i]->CopyDriveCalibration(calib[i]);
    }
    return TRangeDevice::Initialise(mode);
}

double TMonoDevice::GratingAngle(double groovesPerMm, double wavelengthNm)
{
    // Written as a negated comparison so that a NaN groove density is refused along with zero and
    // negative ones.
    if (!(groovesPerMm > 0.0))
        return std::nan("");
    // The nm value becomes metres and the groove density a spacing in metres. For 1200 grooves per
    // mm and 500 nm, arg is 5e-7 / 1.6212e-6 = 0.3084 and the angle 0.3135 rad; beyond about 1621
    // nm arg exceeds 1 and there is no angle.
    const double arg = wavelengthNm * 1e-9 / (2.0 / groovesPerMm * 0.001 * 0.9727);
    if (!(arg >= -1.0 && arg <= 1.0))
        return std::nan("");
    return std::asin(arg);
}

int32_t TMonoDevice::AngleToSteps(const TDriveCalibration& calib, int32_t unitsPerRev, double angle)
{
    // With linearisation 1, 12000 units per revolution and an angle of pi / 6, this gives 1000
    // steps; a datum offset of 50 makes the result 1050. Only the product is rounded, the offset
    // being whole already.
    const long double steps = static_cast<long double>(calib.Linearisation) * angle * unitsPerRev
                              / (2.0L * std::numbers::pi_v<long double>);
    return calib.DatumOffset + vexa::roundToInt32(static_cast<double>(steps));
}

void TMonoDevice::refuseWavelength(float wavelength) const
{
    vexa::messageBox(QString::fromLatin1(vexa::format(
                         "%s wavelength (%s) out of range %.2fnm to %.2fnm",
                         vexa::armShortName(ArmIndex()).c_str(),
                         vexa::format("%.2f", wavelength).c_str(), RangeLo, RangeHi)),
                     QStringLiteral("Error: Out of range"), vexa::MsgIcon::Error);
}

int32_t TMonoDevice::MoveTo(float wavelength)
{
    // A drive that is not fitted counts as success, so callers can move an arm without testing
    // Present.
    if (!Present)
        return 0;
    if (!IsMicroStepper())
        return TRangeDevice::MoveTo(wavelength);

    int32_t stepsA = 0;
    int32_t stepsB = 0;
    if (const TGratingInfo* g = Params->SelectedGratingInfo()) {
        const double angle = GratingAngle(g->GrooveDensity, wavelength);
        // NaN must be caught before AngleToSteps, which has no step count for it, and before
        // BeginMove, so that a refused wavelength leaves the move state untouched.
        if (std::isnan(angle)) {
            refuseWavelength(wavelength);
            return -1;
        }
        const int32_t unitsPerRev = Params->Stepper->UnitsPerRev;
        stepsA = AngleToSteps(g->DriveA, unitsPerRev, angle);
        if (Params->HasDriveB)
            stepsB = AngleToSteps(g->DriveB, unitsPerRev, angle);
    }
    // The move is opened before the first command and confirmed only when the commands sent have
    // answered 0. ShowPosition runs in either case, so the display follows a failed move too.
    BeginMove(wavelength);
    int32_t r = Answered(controller().VorbSetDevice(vexa::applicationHandle(), DeviceNum, stepsA));
    // Drive B is a device of its own, numbered from the arm (arm 0 gives 51), and moves only after
    // drive A succeeded.
    if (r == 0 && Params->HasDriveB && ArmIndex() != vexa::ArmEmission2)
        r = Answered(controller().VorbSetDevice(vexa::applicationHandle(), ArmIndex() + 51, stepsB));
    if (r == 0)
        ConfirmPosition(wavelength);
    ShowPosition();
    return r;
}

void TMonoDevice::ShowPosition()
{
    TRangeDevice::ShowPosition();
    if (const TGratingInfo* g = Params->SelectedGratingInfo()) {
        // A device number without a caption label gives an empty string, and then no caption is
        // set.
        const std::string label = vexa::armCaptionLabel(DeviceNum);
        if (!label.empty())
            vexa::statusDisplay().setText(label, vexa::armCaptionText(DeviceNum, g->ShortDescStr));
    }
}

void TMonoDevice::SnapToResolution(float& wavelength) const
{
    if (Present)
        wavelength = static_cast<float>(vexa::snapToResolution(wavelength, Resolution));
}

int32_t TMonoDevice::CheckWavelengthText(std::string& text, const std::string& armName,
                                         float& wavelength) const
{
    // Starts from the current wavelength, which is the value kept when the text holds no number.
    double typed = wavelength;
    if (!vexa::readTypedNumber(text, armName + " wavelength", typed))
        return -1;
    float value = static_cast<float>(typed);
    // Snapping comes before the range check, so the value tested is the one the drive would use.
    // With Resolution 0.5, a typed 500.3 becomes 500.5, and the text shows that even when the
    // range then refuses it.
    SnapToResolution(value);
    text = vexa::format("%.2f", value);
    if (Present && CheckRange(value) != 0) {
        vexa::messageBox(QString::fromLatin1(vexa::format(
                             "%s wavelength (%s) out of range %.2fnm to %.2fnm", armName.c_str(),
                             text.c_str(), RangeLo, RangeHi)),
                         QStringLiteral("Error: Out of range"), vexa::MsgIcon::Error);
        return -1;
    }
    wavelength = value;
    return 0;
}

int32_t TMonoDevice::CheckStepText(std::string& text, float& step, float maximum) const
{
    double typed = step;
    if (!vexa::readTypedNumber(text, "Step wavelength", typed))
        return -1;
    // The step is snapped to the resolution whether or not the drive is
    // fitted; a drive without one (not present) has nothing to snap to.
    float value = static_cast<float>(typed);
    value = static_cast<float>(vexa::snapToResolution(value, Resolution));
    text = vexa::format("%.2f", value);
    // The lower bound refuses a step that snapped to zero: with Resolution 0.5, a typed 0.2
    // becomes 0 and fails. The negated form also refuses NaN.
    if (!(Resolution <= value && value <= maximum)) {
        vexa::messageBox(QString::fromLatin1(vexa::format(
                             "Step wavelength out of range %.2fnm to %.2fnm", Resolution, maximum)),
                         QStringLiteral("Error: Out of range"), vexa::MsgIcon::Error);
        return -1;
    }
    step = value;
    return 0;
}
