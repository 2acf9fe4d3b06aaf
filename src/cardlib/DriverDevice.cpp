#include "cardlib/DriverDevice.h"

#include "cardlib/emulator/EmulatedDriver.h"

namespace vexa {

std::unique_ptr<DriverDevice> openDriverDevice(const std::string& name)
{
    // This system has no kernel driver: the device is the emulated card,
    // present unless its settings say the driver is not installed.
    if (name != "\\\\.\\WINDRVR")
        return nullptr;
    const emu::EmulatorSettings settings = emu::EmulatorSettings::load();
    if (settings.flag(emu::Setting::NoDriver))
        return nullptr;
    return std::make_unique<emu::EmulatedDriver>(settings);
}

} // namespace vexa
