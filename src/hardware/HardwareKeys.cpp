/*
 * Builds the registry paths of the instrument's arms and finds the arm that belongs to a
 * monochromator path.
 */
#include "hardware/HardwareKeys.h"

#include <strings.h>

#include <array>

namespace vexa {

std::string armKeyName(int arm)
{
    static const std::array<const char*, ArmKeyCount> names = {"Excitation", "Emission1",
                                                               "Emission2", "Morq"};
    return arm >= 0 && arm < ArmKeyCount ? names[static_cast<size_t>(arm)] : "";
}

std::string armKeyPath(int arm)
{
    // An arm outside the table has an empty name, so the path then ends in a bare backslash.
    return std::string(HardwareRootKey) + "\\" + armKeyName(arm);
}

std::string monoKeyPath(int arm)
{
    return armKeyPath(arm) + "\\Mono";
}

int armOfMonoKey(const std::string& keyPath)
{
    for (int arm = 0; arm < ArmKeyCount; ++arm) {
        if (strcasecmp(keyPath.c_str(), monoKeyPath(arm).c_str()) == 0)
            return arm;
    }
    return -1;
}

} // namespace vexa
