/*
 * Copies arm settings and appends their list rows, each as one name and one value at the same
 * index.
 */
#include "core/TArmSettings.h"

#include "core/NumberFormat.h"

void TWaveArmSettings::Assign(const TArmSettings& other)
{
    // Copies the base fields; Wavelength keeps its old value when other is a plain TArmSettings.
    TArmSettings::operator=(other);
    if (const auto* wave = dynamic_cast<const TWaveArmSettings*>(&other))
        Wavelength = wave->Wavelength;
}

void AddArmSettingsRows(const TArmSettings& arm, const std::string& prefix,
                        std::vector<std::string>& names, std::vector<std::string>& values)
{
    if (arm.PolIn != 0) {
        names.push_back(prefix + "Pol ");
        values.push_back(vexa::Format("%.2f\xB0", static_cast<double>(arm.PolAngle)));
    }
    if (arm.Slit != 0) {
        names.push_back(prefix + "Slit ");
        values.push_back(vexa::Format("%.2f", static_cast<double>(arm.Slit)));
    }
}
