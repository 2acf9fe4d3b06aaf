/*
 * Binds the controller's setting names, limits and defaults to a NamedSettings table, which
 * fromRegistry then fills.
 */
#include "controllerlib/emulator/ControllerSettings.h"

#include <array>

namespace vexa::vorb {

namespace {

using vexa::instrument::SettingInfo;

// The rows stand in the order of ControllerSetting, because get and set use the enumerator as
// index; a row out of place would answer for another setting.
constexpr std::array<SettingInfo, size_t(ControllerSetting::Count)> Infos = {{
    {"NoReply", false, 0, 1, 0, ""},
    {"GarbledReply", false, 0, 1, 0, ""},
    {"ChecksumError", false, 0, 1, 0, ""},
    {"BusyMs", false, 0, 1e6, 0, "ms"},
    {"StuckDevice", false, -1, 56, -1, ""},
    {"SwitchMs", false, 0, 10000, 300, "ms"},
    {"PaceLine", false, 0, 1, 1, ""},
}};

} // namespace

ControllerSettings::ControllerSettings() : table_(ControllerSettingsKey, Infos) {}

ControllerSettings ControllerSettings::fromRegistry()
{
    ControllerSettings s;
    s.table_.loadFromRegistry();
    return s;
}

} // namespace vexa::vorb
