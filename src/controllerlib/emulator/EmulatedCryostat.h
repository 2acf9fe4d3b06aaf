#pragma once
// The emulated cryostat temperature controller on its own serial line:
// commands and replies end in a carriage return. It reads and drives the
// instrument's cryostat plant.
//   "V"      version            -> "VEXA CRYO 1.00"
//   "R1"     temperature (K)    -> "R293.15"
//   "T<K>"   set point          -> "T"
//   "A0|A1"  heater automatic   -> "A"
//   "L0|L1"  PID automatic      -> "L"
//   "C0|C3"  local / remote     -> "C"
//   anything else               -> "?<command>"

#include "controllerlib/emulator/PtyEndpoint.h"

namespace vexa::vorb {

class EmulatedCryostat : public PtyEndpoint {
public:
    EmulatedCryostat();
    ~EmulatedCryostat() override;

private:
    void received(const char* bytes, size_t count) override;
    std::string answer(const std::string& command);

    std::string input_;
};

} // namespace vexa::vorb
