/*
 * Hands the read to ReadCheckedFloat, adding only the text "Settings" as last argument.
 */
#include "hardware/StoredSettings.h"

#include "platform/TRegIniQAZ.h"

namespace vexa {

double ReadFloatSetting(TRegIniQAZ& ini, const std::string& section, const std::string& name, double def)
{
    return ReadCheckedFloat(ini, section, name, def, "Settings");
}

} // namespace vexa
