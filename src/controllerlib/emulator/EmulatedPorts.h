#pragma once
// Serial port names that belong to emulated devices. Opening one starts
// its emulator (once per process) on a pseudo-terminal and yields the path
// of the terminal's far end, which the serial layer opens like any port.
//   "EMULATED"  the accessory controller
//   "EMUCRYO"   the cryostat's temperature controller

#include <string>

namespace vexa::vorb {

inline constexpr const char* EmulatedControllerPort = "EMULATED";
inline constexpr const char* EmulatedCryostatPort = "EMUCRYO";

bool isEmulatedPortName(const std::string& name);
// The terminal path of the running (or newly started) emulator; empty when
// it cannot start.
std::string startEmulatedPort(const std::string& name);
// Stops every emulator (power off); the next open starts them afresh.
void stopEmulatedPorts();

} // namespace vexa::vorb
