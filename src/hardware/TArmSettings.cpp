/*
 * Copies arm settings, keeping the present Wavelength unless the source carries one.
 */
#include "TArmSettings.h"

void TWaveArmSettings::Assign(const TArmSettings& other)
{
    TArmSettings::operator=(other);
    if (const auto* wave = dynamic_cast<const TWaveArmSettings*>(&other))
        Wavelength = wave->Wavelength;
}
