#include "hardware/StoredSettings.h"

#include "platform/TRegIniQAZ.h"
#include "platform/UiService.h"

#include <cmath>

namespace vexa {

double ReadFloatSetting(TRegIniQAZ& ini, const std::string& section, const std::string& name, double def)
{
    double value = def;
    bool damaged = false;
    try {
        value = ini.ReadFloat(section, name, def);
        damaged = !std::isfinite(static_cast<float>(value));
    } catch (const ERegistryException&) {
        damaged = true;
    }
    if (!damaged)
        return value;
    ini.WriteFloat(section, name, def);
    messageBox(QStringLiteral("The stored setting \"%1\" below %2 could not be read.\n"
                              "Its default, %3, is used and stored in its place.")
                   .arg(QString::fromLatin1(name.c_str()), QString::fromLatin1(ini.SectionPath(section).c_str()))
                   .arg(def),
               QStringLiteral("Settings"), MsgIcon::Warning);
    return def;
}

} // namespace vexa
