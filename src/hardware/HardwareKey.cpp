#include "hardware/HardwareKey.h"

#include "hardware/HardwareKeys.h"
#include "platform/Registry.h"
#include "platform/TRegIniQAZ.h"

namespace vexa {

namespace {
// Reads go through one registry object on the hardware root, by absolute
// section, so that the typed rules are TRegIniQAZ's own.
TRegIniQAZ& hardwareIni()
{
    static TRegIniQAZ ini(Hive::LocalMachine, HardwareRootKey);
    return ini;
}
} // namespace

bool HardwareKey::exists() const
{
    return Registry::instance().keyExists(Hive::LocalMachine, path_);
}

void HardwareKey::create() const
{
    Registry::instance().createKey(Hive::LocalMachine, path_);
}

bool HardwareKey::has(const std::string& name) const
{
    return hardwareIni().ValueExists(path_, name);
}

bool HardwareKey::readBool(const std::string& name, bool def) const
{
    return hardwareIni().ReadBool(path_, name, def);
}

int32_t HardwareKey::readInteger(const std::string& name, int32_t def) const
{
    return hardwareIni().ReadInteger(path_, name, def);
}

double HardwareKey::readFloat(const std::string& name, double def) const
{
    return hardwareIni().ReadFloat(path_, name, def);
}

std::string HardwareKey::readString(const std::string& name, const std::string& def) const
{
    return hardwareIni().ReadString(path_, name, def);
}

} // namespace vexa
