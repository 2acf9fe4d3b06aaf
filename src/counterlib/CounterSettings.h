#pragma once
// The emulated counter's own settings and fault switches, in the registry
// below CounterKey (HKEY_LOCAL_MACHINE).

namespace vexa::counter {

inline constexpr const char* CounterKey = "\\Software\\Qorv\\Vexa\\6.10\\Emulator\\Counter";

enum class CounterSetting {
    Seed,
    CountRate,   // counts/s of every channel while the world is not attached
    InitFails,   // 1: InitialiseDLL finds no counter
    MaxBins,     // bins of an MCS measurement
    Count
};

} // namespace vexa::counter
