/*
 * Turns device numbers, positions and counts into the strings shown on screen, and typed text into
 * numbers. Every display number is printed through format. Both typed-number readers pass through
 * readTyped, which decodes the text, lets typedNumberRefusal judge it and shows any refusal in a
 * box. No state is kept between calls.
 */
#include "hardware/DeviceTexts.h"

#include "hardware/ControllerDevices.h"
#include "platform/UiService.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vexa {

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The measuring pass uses up its argument list, so the writing pass needs a copy taken before
    // it.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out;
    // A failed measurement (negative) and an empty result (0) both give an empty string.
    if (n > 0) {
        // The extra byte takes the terminating zero that vsnprintf writes; assign leaves it out.
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, again);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

namespace {

// The set-up's texts are UTF-8, or Latin-1 where they are no UTF-8.
QString typedText(const std::string& text)
{
    QString typed = QString::fromUtf8(text);
    // fromUtf8 puts the replacement character where bytes are not valid UTF-8, so finding one
    // means the bytes are read again as Latin-1.
    if (typed.contains(QChar::ReplacementCharacter))
        typed = QString::fromLatin1(text);
    return typed;
}

bool readTyped(const std::string& text, const TypedField& field, double& value)
{
    const QString typed = typedText(text);
    const QString refusal = typedNumberRefusal(typed, field, value);
    if (refusal.isEmpty())
        return true;
    messageBox(refusal, typedNumberCaption(typed, field), MsgIcon::Error);
    return false;
}

} // namespace

bool readTypedNumber(const std::string& text, const std::string& field, double& value, double lo, double hi,
                     int decimals)
{
    return readTyped(text, {QString::fromStdString(field), false, lo, hi, decimals}, value);
}

bool readTypedInteger(const std::string& text, const std::string& field, int& value, int lo, int hi)
{
    double typed = value;
    if (!readTyped(text, {QString::fromStdString(field), true, double(lo), double(hi)}, typed))
        return false;
    value = static_cast<int>(typed);
    return true;
}

std::string armShortName(int arm)
{
    switch (arm) {
    case 0: return "Ex";
    case 1: return "Em1";
    case 2: return "Em2";
    default: return "";
    }
}

std::string readoutLabel(int device)
{
    switch (device) {
    case DevExMono: case DevExMicroMono: return "ValueExWave";
    case DevEm1Mono: case DevEm1MicroMono: return "ValueEm1Wave";
    case DevEm2Mono: case DevEm2MicroMono: return "ValueEm2Wave";
    case DevExPolariser: return "ValueExPol";
    case DevEm1Polariser: return "ValueEm1Pol";
    case DevEm2Polariser: return "ValueEm2Pol";
    case DevSampleHolder: return "ValueSamPos";
    case DevExSlit: return "ValueExSlit";
    case DevEm1Slit: return "ValueEM1Slit";
    case DevEm2Slit: return "ValueEM2Slit";
    default: return "";
    }
}

std::string positionText(int device, double position)
{
    switch (device) {
    case DevExMono: case DevExMicroMono:
    case DevEm1Mono: case DevEm1MicroMono:
    case DevEm2Mono: case DevEm2MicroMono:
        return format("%.2fnm", position);
    case DevExPolariser: case DevEm1Polariser: case DevEm2Polariser:
        // One Latin-1 byte for the degree sign; in UTF-8 a lone B0 is invalid.
        return format(" %.1f\xB0", position);
    case DevSampleHolder:
        return format("%.0f", position);
    default:
        return "";
    }
}

std::string slitReadoutText(double bandpassNm)
{
    // The format is chosen before rounding: 9.996 is below 10 and shows as 10.00, while 10 itself
    // shows as 10.0.
    return bandpassNm < 10.0 ? format(",  %.2fnm,", bandpassNm) : format(",  %.1fnm,", bandpassNm);
}

std::string movingText(int device, double target)
{
    return format("Moving %s to %.2f ...", controllerDeviceName(device).c_str(), target);
}

namespace {
// The micro monochromator shares its arm with the main one; -1 must be caught before indexing by
// arm.
int monoArm(int monoDevice)
{
    switch (monoDevice) {
    case DevExMono: case DevExMicroMono: return 0;
    case DevEm1Mono: case DevEm1MicroMono: return 1;
    case DevEm2Mono: case DevEm2MicroMono: return 2;
    default: return -1;
    }
}
} // namespace

std::string armCaptionLabel(int monoDevice)
{
    const int arm = monoArm(monoDevice);
    return arm < 0 ? std::string() : "Label" + armShortName(arm);
}

std::string armCaptionText(int monoDevice, const std::string& gratingDesc)
{
    static const char* const titles[] = {"Excitation  ", "Emission 1  ", "Emission 2  "};
    const int arm = monoArm(monoDevice);
    return arm < 0 ? std::string() : titles[arm] + gratingDesc;
}

std::string countText(int decimals, double value)
{
    // NaN fails this test and the next one too, so it ends as "(Error)".
    if (value >= 0.0)
        return format("%.*f", decimals, value);
    // The readouts carry small negative error codes; anything else is an
    // error too, including a value too large to truncate.
    if (!(value > -1e9))
        return "(Error)";
    // The cast cuts towards zero, so -10.7 still reads as -10, while -0.5 becomes 0 and falls to
    // the default.
    switch (static_cast<long long>(value)) {
    case -30: return "(Mux Err)";
    case -20: return "(Wemb Err)";
    case -10: return "(Darvo Err)";
    default: return "(Error)";
    }
}

} // namespace vexa
