/*
 * Turns a device number into display text by indexing a fixed table, so a string's position in the
 * table is its device number.
 */
#include "hardware/ControllerDevices.h"

#include <array>

namespace vexa {

// The literals are split after "\xB5" because a hex escape swallows following hex digits, and the
// F of "F Lamp" is one. Dropping an entry would still compile but shift later names and leave a
// null pointer at the end.
std::string controllerDeviceName(int device)
{
    // "\xB5" is the Latin-1 micro sign.
    static const std::array<const char*, ControllerDeviceCount> names = {
        "Configuration", "Ex Monochromator", "Em1 Monochromator", "Em2 Monochromator",
        "Em3 Monochromator", "Ex Mirror 1", "Em1 Mirror 1", "Em2 Mirror 1", "Device 8",
        "Ex Polariser", "Em1 Polariser", "Em2 Polariser", "Device 12", "nF Iris",
        "SampleHolder", "FENK FwVersion", "TAC Scalar", "Delay", "Temp Sensor",
        "Signal Rate 1", "Signal Rate 2", "nF EHT", "nF Frequency", "nF Pressure",
        "\xB5" "F Lamp", "\xB5" "F Lamp", "Xe Shutter", "Device 27", "Device 28",
        "Ex Mirror 1", "Em1 Mirror 1", "Em2 Mirror 1", "Temp Sensor 1", "Temp Sensor 2",
        "High Voltage 1", "High Voltage 2", "12bit Temp", "Power level", "Ex Slit",
        "Em1 Slit", "Em2 Slit", "Laser Flash Trigger", "Laser Q Trigger", "Laser Shutter",
        "Probe Shutter", "Flashlamp Trigger", "ICCD Trigger", "Stopflow Trigger",
        "Ex Monochromator", "Em1 Monochromator", "Em2 Monochromator",
        "Ex MonoB (\xB5" "stepper)", "Em1 MonoB (\xB5" "stepper)", "Em1 Filter", "Em2 Filter",
        "FENK Config", "Device 56"};
    // Must precede the cast, which would turn -1 into a huge index; 57 gives "Device 57".
    if (device < 0 || device >= ControllerDeviceCount)
        return "Device " + std::to_string(device);
    return names[static_cast<size_t>(device)];
}

} // namespace vexa
