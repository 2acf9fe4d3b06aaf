#pragma once
// The emulated controller's fault switches as the operator sets them with
// `tools/emulator controller set NAME=VALUE...`: the registry's table is
// read, changed and written back whole, as the tool does. A running
// controller takes them at its next command.

#include "controllerlib/emulator/ControllerSettings.h"
#include "instrument/NamedSettings.h"

#include <string>
#include <vector>

namespace vexa::test {

inline void setControllerSwitches(const std::vector<std::string>& assignments)
{
    vorb::ControllerSettings settings = vorb::ControllerSettings::fromRegistry();
    instrument::applyAssignments(settings.table(), assignments, "Controller setting");
    settings.table().saveToRegistry();
}

} // namespace vexa::test
