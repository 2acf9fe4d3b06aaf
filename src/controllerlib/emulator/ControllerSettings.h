#pragma once
// The emulated accessory controller's settings and fault switches, named
// values in the registry below ControllerSettingsKey (HKEY_LOCAL_MACHINE),
// read when the controller powers on and again at each command, so that a
// switch set or cleared while the program runs (`tools/emulator controller
// set NoReply=1`) acts from the next command on. Its move times scale with
// the instrument's TimeScale setting.

#include "instrument/NamedSettings.h"

namespace vexa::vorb {

inline constexpr const char* ControllerSettingsKey =
    "\\Software\\Qorv\\Vexa\\6.10\\Emulator\\Controller";

enum class ControllerSetting {
    NoReply,        // 1: the controller answers nothing
    GarbledReply,   // 1: every reply arrives without its commas
    ChecksumError,  // 1: every stepper initialisation reports a checksum mismatch
    BusyMs,         // ms the controller keeps each command waiting (0: not busy)
    StuckDevice,    // device whose moves never end (-1: none)
    SwitchMs,       // ms a port mirror or shutter takes to switch
    PaceLine,       // 1: replies take the line's time at its baud rate
    Count
};

class ControllerSettings {
public:
    ControllerSettings();
    double get(ControllerSetting s) const { return table_.get(size_t(s)); }
    void set(ControllerSetting s, double v) { table_.set(size_t(s), v, "Controller setting"); }
    vexa::instrument::NamedSettings& table() { return table_; }
    static ControllerSettings fromRegistry();

private:
    vexa::instrument::NamedSettings table_;
};

} // namespace vexa::vorb
