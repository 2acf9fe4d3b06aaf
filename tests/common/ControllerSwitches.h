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

// What a controller's report says to check, after a blank line: for a
// reply that never came, and for one that was not its command's.
inline const std::string NoAnswerAdvice = "\nThe controller did not answer.\n"
                                          "Check that it is switched on and connected, then try again.\n";
inline const std::string OtherAnswerAdvice = "\nThe controller's answer was not an answer to this command.\n"
                                             "Check that the controller alone is connected to its port, and the "
                                             "device's settings (VorbTest), then try again.\n";

} // namespace vexa::test
